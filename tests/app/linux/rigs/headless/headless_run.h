#pragma once
/* Runs veltrano-headless as a child process with a script, its standard output and error in files of a
 * folder the test owns, and reads back the JSON lines it printed. */

#include <TempFolder.h>

#include <picojson.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace headless_test {

/** The program under test; VELTRANO_HEADLESS_BIN names another build (the optimised one for sessions
 *  that must keep real time). */
inline std::string headlessProgram(bool optimised) {
    const char* other = std::getenv("VELTRANO_HEADLESS_BIN");
    if (optimised && other != nullptr && *other != '\0') {
        return other;
    }
    return VELTRANO_HEADLESS_PROGRAM;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** The JSON objects among the lines of `text`. */
inline std::vector<picojson::object> jsonLines(const std::string& text) {
    std::vector<picojson::object> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        picojson::value value;
        if (!line.empty() && line.front() == '{' && picojson::parse(value, line).empty() &&
            value.is<picojson::object>()) {
            objects.push_back(value.get<picojson::object>());
        }
    }
    return objects;
}

inline std::int64_t number(const picojson::object& line, const std::string& key) {
    const auto it = line.find(key);
    return it != line.end() && it->second.is<std::int64_t>() ? it->second.get<std::int64_t>() : -999999;
}

inline std::string text(const picojson::object& line, const std::string& key) {
    const auto it = line.find(key);
    return it != line.end() && it->second.is<std::string>() ? it->second.get<std::string>() : std::string();
}

class HeadlessRun {
public:
    /** Starts the program with `args` and the script `script` (written into the folder). */
    HeadlessRun(const veltrano_test::TempFolder& folder, const std::string& script,
                std::vector<std::string> args, bool optimised = false)
        : m_out(folder.file("headless.out")), m_err(folder.file("headless.err")) {
        const std::string script_path = folder.file("script.txt");
        std::ofstream(script_path) << script;
        args.insert(args.begin(), {headlessProgram(optimised), "--script", script_path});
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // A prefix of this test process on the program's shared-memory names keeps its boot check off the
        // machine-wide bridge block, which other tests use.
        ::setenv("VELTRANO_SHM_PREFIX", ("hl" + std::to_string(::getpid()) + "_").c_str(), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeadlessRun() {
        if (m_pid > 0 && m_status == kRunning) {
            ::kill(m_pid, SIGKILL);
            (void)wait(std::chrono::seconds(30));
        }
        removeOwnSharedMemory();
    }
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;
    HeadlessRun(HeadlessRun&&) = delete;
    HeadlessRun& operator=(HeadlessRun&&) = delete;

    bool started() const { return m_pid > 0; }

    /** Removes the shared-memory objects and semaphores made under this test process's prefix. */
    static void removeOwnSharedMemory() {
        const std::string prefix = "hl" + std::to_string(::getpid()) + "_";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 || name.rfind("sem." + prefix, 0) == 0) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
    void signal(int number) const { ::kill(m_pid, number); }

    /** Waits for the exit; the exit status, or -1 (a signal, or still running at the deadline). */
    int wait(std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (m_status == kRunning) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

    /** Polls the standard output until `done` holds for its JSON lines, the program ends or the deadline
     *  passes. */
    bool waitForOutput(const std::function<bool(const std::vector<picojson::object>&)>& done,
                       std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (done(jsonLines(output()))) {
                return true;
            }
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return done(jsonLines(output()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string output() const { return readFile(m_out); }
    std::string errors() const { return readFile(m_err); }
    std::vector<picojson::object> lines() const { return jsonLines(output()); }

private:
    static constexpr int kRunning = -2;
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
    int m_status = kRunning;
};

/** Lines of one event (and instance, when not 0). */
inline std::vector<picojson::object> eventsOf(const std::vector<picojson::object>& lines,
                                              const std::string& event, std::int64_t instance = 0) {
    std::vector<picojson::object> found;
    for (const auto& line : lines) {
        if (text(line, "event") == event && (instance == 0 || number(line, "instance") == instance)) {
            found.push_back(line);
        }
    }
    return found;
}

}  // namespace headless_test
