// veltrano-member: one member of a room of the room service, in its own process. See --help.

#include "member_options.h"
#include "member_session.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

// Set by the handler and polled by the session, which receives it by reference as its stop flag.
std::atomic<bool> g_stop{false};

void onSignal(int) {
    g_stop.store(true);
}

void onToneReportSignal(int) {
    VELTRANO::Member::requestToneReport();
}

}  // namespace

int main(int argc, char** argv) {
    VELTRANO::Member::MemberOptions options;
    std::string error;
    if (!VELTRANO::Member::parseMemberOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "veltrano-member: %s\n%s", error.c_str(),
                     VELTRANO::Member::memberUsage(argv[0]).c_str());
        // A status of its own for bad arguments; the session's results are 0, 1 and 3.
        return 2;
    }
    if (options.help) {
        std::fputs(VELTRANO::Member::memberUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    // Zeroed flags leave SA_RESTART off, so a signal can interrupt a blocking call with EINTR
    // instead of having it resumed.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction tones {};
    tones.sa_handler = onToneReportSignal;
    sigemptyset(&tones.sa_mask);
    sigaction(SIGUSR1, &tones, nullptr);
    // Writing to a closed pipe then fails with an error, which the session can report, instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    return VELTRANO::Member::runMemberSession(options, stdout, stderr, g_stop);
}
