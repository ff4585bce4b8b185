#pragma once
/* Runs veltrano-loopback as a child process and collects what it printed, in a temporary folder that
 * the test owns. */

#include <TempFolder.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

namespace veltrano_test {

struct ProgramRun {
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

/* VELTRANO_LOOPBACK_BIN names another build of the program: whole sessions need one that keeps real
 * time, which a sanitizer build does not on a small machine. */
inline std::string loopbackProgram() {
    const char* other = std::getenv("VELTRANO_LOOPBACK_BIN");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(VELTRANO_LOOPBACK_PROGRAM);
}

inline ProgramRun runLoopback(const std::vector<std::string>& args) {
    std::string command = shellQuote(loopbackProgram());
    for (const std::string& arg : args) {
        command += " " + shellQuote(arg);
    }
    command += " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using TempFolder = veltrano_test::TempFolder;

}  // namespace veltrano_test
