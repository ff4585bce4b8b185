// veltrano-headless --core as a process: a fresh HOME, the local room service named by the launch
// options and trusted through the deployment file, commands on a pipe, SIGTERM at the end.

#include <Base64Codec.h>
#include <LaunchOptionsFile.h>
#include <RoomServiceProcess.h>
#include <SettingSystem.h>
#include <TempFolder.h>
#include <TestCa.h>
#include <WebServicesProcess.h>
#include <picojson.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** One run of the program, its standard input a pipe the test writes commands into. */
class CoreRun {
public:
    CoreRun(const veltrano_test::TempFolder& folder, const std::string& name, std::vector<std::string> args,
            const std::vector<std::string>& environment)
        : m_out(folder.file(name + ".out")), m_err(folder.file(name + ".err")) {
        args.insert(args.begin(), {VELTRANO_HEADLESS_PROGRAM, "--core"});
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                entry.rfind("VELTRANO_DEPLOYMENT_FILE=", 0) != 0) {
                env_text.push_back(entry);
            }
        }
        env_text.insert(env_text.end(), environment.begin(), environment.end());
        env_text.push_back("VELTRANO_SHM_PREFIX=hc" + std::to_string(::getpid()) + "_");
        std::vector<char*> envp;
        for (std::string& entry : env_text) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        int input[2] = {-1, -1};
        if (::pipe(input) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        m_input = input[1];
    }
    ~CoreRun() {
        if (m_input >= 0) {
            ::close(m_input);
        }
        if (m_pid > 0 && m_status == kRunning) {
            ::kill(m_pid, SIGKILL);
            (void)wait(30s);
        }
    }
    CoreRun(const CoreRun&) = delete;
    CoreRun& operator=(const CoreRun&) = delete;
    CoreRun(CoreRun&&) = delete;
    CoreRun& operator=(CoreRun&&) = delete;

    bool started() const { return m_pid > 0; }
    void send(const std::string& line) const {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void signal(int number) const { ::kill(m_pid, number); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream text(readFile(m_out));
        for (std::string line; std::getline(text, line);) {
            out.push_back(line);
        }
        return out;
    }
    std::string errors() const { return readFile(m_err); }
    /** Waits until a line equal to `line` (or starting with it, with `prefix`) was printed. */
    bool waitForLine(const std::string& line, bool prefix = false, std::chrono::seconds deadline = 120s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            for (const std::string& printed : lines()) {
                if (printed == line || (prefix && printed.rfind(line, 0) == 0)) {
                    return true;
                }
            }
            int status = 0;
            if (m_status == kRunning && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (m_status != kRunning) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    /** The exit status, or -1 (a signal, or still running at the deadline). */
    int wait(std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (m_status == kRunning) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return m_status;
    }

private:
    static constexpr int kRunning = -2;
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_status = kRunning;
};

/** The lines among `lines` that are one of `wanted`, in their order. */
std::vector<std::string> only(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        for (const std::string& w : wanted) {
            if (line == w) {
                kept.push_back(line);
            }
        }
    }
    return kept;
}

class HeadlessCore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        std::filesystem::create_directories(m_folder.path() / "ca");
        m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
        m_service =
            std::make_unique<veltrano::test::RoomServiceProcess>(m_ca->issue("localhost", {"127.0.0.1"}));
        m_service->setControlTrust(m_ca->certPath());
        m_service->control("addToken", R"({"token":"token-1","userId":"user-1"})");
        std::ofstream(m_folder.file("token")) << "token-1\n";
        std::ofstream(m_folder.file("deployment.json"))
            << "{\"trusted_CAs\": " << picojson::value(m_ca->certPath()).serialize() << "}\n";
        // A fresh HOME: the settings folder is the default one below it, made by the program.
        m_settings = m_folder.path() / "home" / ".config" / "Holzva" / "VELTRANO";
        std::filesystem::create_directories(m_settings);
        ASSERT_TRUE(veltrano_test::writeLaunchOptions(m_settings,
                                                      {{"appSyncHostName", std::string(m_service->host())}}));
    }

    std::unique_ptr<CoreRun> start(const std::string& name) {
        auto run = std::make_unique<CoreRun>(
            m_folder, name,
            std::vector<std::string>{"--user-id", "user-1", "--client-id", "client-1", "--token-file",
                                     m_folder.file("token")},
            std::vector<std::string>{"HOME=" + (m_folder.path() / "home").string(),
                                     "VELTRANO_DEPLOYMENT_FILE=" + m_folder.file("deployment.json")});
        return run;
    }

    veltrano_test::TempFolder m_folder{"veltrano-headless-core"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    std::unique_ptr<veltrano::test::RoomServiceProcess> m_service;
    std::filesystem::path m_settings;
};

TEST_F(HeadlessCore, StartsLogsInAndShutsDownInOrderThenASecondRunKeepsTheSettings) {
    {
        auto run = start("first");
        ASSERT_TRUE(run->started());
        ASSERT_TRUE(run->waitForLine("started")) << run->errors();
        run->send("svc e30=");
        run->send("login-uri");
        run->send("login");
        ASSERT_TRUE(run->waitForLine("login room client prepared")) << run->errors();
        // The room client reached the service named by the launch options, with the account's token,
        // and follows the account's client id.
        picojson::value connections;
        ASSERT_EQ(picojson::parse(connections, m_service->control("realtimeConnections", "{}")), "");
        const picojson::array& open = connections.get("connections").get<picojson::array>();
        ASSERT_EQ(open.size(), 1U);
        EXPECT_TRUE(open[0].get("authorized").evaluate_as_boolean());
        EXPECT_EQ(open[0].get("token").to_str(), "token-1");
        const picojson::array& subscriptions = open[0].get("subscriptions").get<picojson::array>();
        ASSERT_FALSE(subscriptions.empty());
        EXPECT_EQ(subscriptions[0].get("clientId").to_str(), "client-1");
        ASSERT_TRUE(run->waitForLine("login-uri https://", true));
        run->signal(SIGTERM);
        ASSERT_EQ(run->wait(120s), 0) << run->errors();
        const std::vector<std::string> lines = run->lines();
        EXPECT_EQ(only(lines, {"phase 1", "engine", "phase 2", "quit"}),
                  (std::vector<std::string>{"phase 1", "engine", "phase 2", "quit"}));
        // The unreadable page command was answered with badParsing and default ids.
        bool bad_parsing = false;
        for (const std::string& line : lines) {
            bad_parsing = bad_parsing || (line.rfind("core {\"serviceId\": \"\",\"widgetId\": -1,", 0) == 0 &&
                                          line.find("\"code\": 2,") != std::string::npos);
        }
        EXPECT_TRUE(bad_parsing);
    }
    const std::string log = readFile(m_settings / "_log" / "VTInternalLog0");
    EXPECT_NE(log.find("Initialized appVersion:2.3.1"), std::string::npos) << log;
    EXPECT_NE(log.find("platform:linux"), std::string::npos) << log;
    // The login handed the account's token to the web client as its session, and no log shows it.
    EXPECT_NE(log.find("call setSessionObj() isRefresh:0 refreshFailed:0"), std::string::npos) << log;
    EXPECT_EQ(log.find("token-1"), std::string::npos) << log;
    for (const char* file :
         {"id.json", "preferences.json", "audio.json", "version.json", "tool_window.json"}) {
        EXPECT_TRUE(std::filesystem::exists(m_settings / file)) << file;
    }

    // A main-out volume the engine would not choose: the second run pushes it into the engine and pulls
    // it back out at the end, so it is only still there when the run restored it.
    const double kept = 54.0 / 216.0;
    {
        VELTRANO::SettingSystem preferences((m_settings / "preferences.json").string(), {}, false);
        ASSERT_TRUE(preferences.load());
        preferences.nominate("mainOutVolume", kept);
        preferences.commit();
        ASSERT_TRUE(preferences.save());
    }
    {
        auto run = start("second");
        ASSERT_TRUE(run->waitForLine("started")) << run->errors();
        run->signal(SIGTERM);
        ASSERT_EQ(run->wait(120s), 0) << run->errors();
    }
    VELTRANO::SettingSystem preferences((m_settings / "preferences.json").string(), {}, false);
    ASSERT_TRUE(preferences.load());
    EXPECT_EQ(preferences.currentValue("mainOutVolume"), VELTRANO::SettingValue{kept});
}

TEST_F(HeadlessCore, ALogoutAfterALoginRestartsTheCoreWithoutQuitting) {
    auto run = start("restart");
    ASSERT_TRUE(run->waitForLine("started")) << run->errors();
    run->send("login");
    ASSERT_TRUE(run->waitForLine("login room client prepared")) << run->errors();
    run->send("logout");
    ASSERT_TRUE(run->waitForLine("restart")) << run->errors();
    // The new core answers: its lifecycle starts logged out again, so a second login prepares anew.
    run->send("login-uri");
    ASSERT_TRUE(run->waitForLine("login-uri https://", true)) << run->errors();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();
    EXPECT_EQ(only(run->lines(), {"started", "restart", "phase 1", "engine", "phase 2", "quit"}),
              (std::vector<std::string>{"started", "restart", "phase 1", "engine", "phase 2", "started",
                                        "phase 1", "engine", "phase 2", "quit"}));
}

/** The core with the local analytics collector named by the deployment file, its write key set. */
class HeadlessCoreUsageEvents : public HeadlessCore {
protected:
    static constexpr const char* kWriteKey = "collector-write-key-4e1d";

    void SetUp() override {
        HeadlessCore::SetUp();
        m_web = std::make_unique<veltrano::test::WebServicesProcess>(m_ca->issue("localhost", {"127.0.0.1"}),
                                                                     m_ca->certPath());
        m_web->control("collector/clear");
        m_web->control("collector/key", std::string("{\"key\": \"") + kWriteKey + "\"}");
        picojson::object deployment;
        deployment["trusted_CAs"] = picojson::value(m_ca->certPath());
        deployment["evtlog_collector_base"] = picojson::value(m_web->collectorBase());
        deployment["desktop_evtlog_api_key_prod"] = picojson::value(std::string(kWriteKey));
        std::ofstream(m_folder.file("deployment.json")) << picojson::value(deployment).serialize() << "\n";
    }

    /** The bodies the collector accepted, parsed; the paths they came to in *paths. */
    std::vector<picojson::object> accepted(std::vector<std::string>* paths) const {
        picojson::value answer;
        EXPECT_EQ(picojson::parse(answer, m_web->control("collector/events")), "");
        std::vector<picojson::object> bodies;
        for (const picojson::value& entry : answer.get("events").get<picojson::array>()) {
            if (entry.get("outcome").to_str() != "200") {
                continue;
            }
            picojson::value body;
            if (picojson::parse(body, base64Decode(entry.get("body").to_str())).empty() &&
                body.is<picojson::object>()) {
                bodies.push_back(body.get<picojson::object>());
                paths->push_back(entry.get("path").to_str());
            }
        }
        return bodies;
    }

    static std::string base64Decode(const std::string& text) {
        static const std::string kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (const char c : text) {
            const std::size_t at = kAlphabet.find(c);
            if (at == std::string::npos) {
                continue;
            }
            bits = (bits << 6U) | static_cast<unsigned>(at);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out.push_back(static_cast<char>((bits >> static_cast<unsigned>(count)) & 0xFFU));
            }
        }
        return out;
    }

    std::unique_ptr<veltrano::test::WebServicesProcess> m_web;
};

TEST_F(HeadlessCoreUsageEvents, QuittingSendsQuitWithTheCommonFieldsAndTheKeyIsInNoLogLine) {
    auto run = start("usage");
    ASSERT_TRUE(run->waitForLine("started")) << run->errors();
    run->send("login");
    ASSERT_TRUE(run->waitForLine("login room client prepared")) << run->errors();
    // A join link reaches the core's reception (a stand-in for now) and is answered with its path.
    run->send("uri veltrano2:am9pbmdyb3VwP3Jvb21faWQ9cjE=");  // joingroup?room_id=r1
    ASSERT_TRUE(run->waitForLine("uri joingroup")) << run->errors();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();

    std::vector<std::string> paths;
    const std::vector<picojson::object> bodies = accepted(&paths);
    const picojson::object* quit = nullptr;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto name = bodies[i].find("event_name");
        if (name != bodies[i].end() && name->second.to_str() == "quit") {
            EXPECT_EQ(quit, nullptr) << "a second quit";
            quit = &bodies[i];
            EXPECT_EQ(paths[i], "/postback/v3/event/veltrano_source/veltrano_app_prod");
        }
    }
    ASSERT_NE(quit, nullptr) << m_web->control("collector/events");
    EXPECT_EQ(quit->at("category").to_str(), "user_operation");
    EXPECT_EQ(quit->at("user_id").to_str(), "user-1");
    EXPECT_EQ(quit->at("platform").to_str(), "linux");
    EXPECT_EQ(quit->at("app_version").to_str(), "2.3.1");
    EXPECT_EQ(quit->count("os_version"), 1U);
    EXPECT_EQ(quit->count("device_id"), 1U);
    EXPECT_EQ(quit->count("hashed_log_id"), 1U);

    // The key travels only in its header line: no log or output of the program shows it.
    for (const std::filesystem::path& file : std::filesystem::recursive_directory_iterator(m_settings)) {
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(readFile(file).find(kWriteKey), std::string::npos) << file;
        }
    }
    EXPECT_EQ(run->errors().find(kWriteKey), std::string::npos);
    for (const std::string& line : run->lines()) {
        EXPECT_EQ(line.find(kWriteKey), std::string::npos) << line;
    }
}

/** The core signed in against the local web services: the News service serves what it downloaded. */
class HeadlessCoreNews : public HeadlessCore {
protected:
    void SetUp() override {
        HeadlessCore::SetUp();
        m_web = std::make_unique<veltrano::test::WebServicesProcess>(m_ca->issue("localhost", {"127.0.0.1"}),
                                                                     m_ca->certPath());
        m_web->issueToken("token-1");
        ASSERT_TRUE(veltrano_test::writeLaunchOptions(
            m_settings,
            {{"appSyncHostName", std::string(m_service->host())}, {"webApiUri", m_web->apiBase() + "/"}}));
    }

    /** A News service value command as the page sends it. */
    static std::string newsValue(int widget_id, int transaction_id) {
        const std::string json = R"({"serviceId": "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D", "widgetId": )" +
                                 std::to_string(widget_id) + R"(, "entityId": "", "transactionId": )" +
                                 std::to_string(transaction_id) + R"(, "operation": 0})";
        return "svc " + VELTRANO::Base64Codec::encode(json);
    }

    std::unique_ptr<veltrano::test::WebServicesProcess> m_web;
};

TEST_F(HeadlessCoreNews, TheLoginDownloadsThePromotionsNewsAndAdsAndTheServiceAnswersForThem) {
    auto run = start("news");
    ASSERT_TRUE(run->waitForLine("started")) << run->errors();
    run->send("login");
    ASSERT_TRUE(run->waitForLine("login room client prepared")) << run->errors();
    const auto sent = [&] {
        std::vector<std::string> paths;
        for (const auto& request : m_web->requests()) {
            paths.push_back(request.method + " " + request.path);
        }
        return paths;
    };
    const std::vector<std::string> expected{"GET /promotions", "GET /promotions/me/registered", "GET /news",
                                            "GET /ads"};
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (sent().size() < expected.size() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    std::vector<std::string> downloads = sent();
    downloads.resize(std::min(downloads.size(), expected.size()));
    EXPECT_EQ(downloads, expected);
    // The News service answers widget 2 with what the news provider holds: the stand-in account names
    // no country, so no news is valid for it and the text is empty.
    run->send(newsValue(2, 41));
    ASSERT_TRUE(
        run->waitForLine("core {\"serviceId\": \"2A8494CD-3DA0-43D5-A6CD-48AAF486A78D\",\"widgetId\": 2,"
                         "\"entityId\": \"\",\"transactionId\": 41,\"error\": {\"code\": 0,",
                         true))
        << run->errors();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();
}

TEST(HeadlessProgramFile, HoldsNoneOfTheDeploymentValues) {
    // Every deployment value comes from the deployment file: none of the sample's is in the program.
    const std::string program = readFile(VELTRANO_HEADLESS_PROGRAM);
    ASSERT_GT(program.size(), 1000U);
    picojson::value sample;
    ASSERT_EQ(picojson::parse(sample, readFile(VELTRANO_TEST_DATA_DIR "/deployment/sample_deployment.json")),
              "");
    ASSERT_FALSE(sample.get<picojson::object>().empty());
    for (const auto& [name, value] : sample.get<picojson::object>()) {
        // A value of a few characters ("a5") is found in any program by chance.
        if (value.to_str().size() >= 8) {
            EXPECT_EQ(program.find(value.to_str()), std::string::npos) << name;
        }
    }
}

}  // namespace
