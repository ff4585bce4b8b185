// veltrano-member: one member of a room of the room service, in its own process. See --help.

#include "member_options.h"
#include "member_session.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

std::atomic<bool> g_stop{false};
std::atomic<const VELTRANO::MemberWiring::Doorbell*> g_wake{nullptr};

void ringWake() {
    if (const auto* wake = g_wake.load(); wake != nullptr) {
        wake->ring();
    }
}

void onSignal(int) {
    g_stop.store(true);
    ringWake();
}

void onToneReportSignal(int) {
    VELTRANO::Member::requestToneReport();
    ringWake();
}

}  // namespace

int main(int argc, char** argv) {
    VELTRANO::Member::MemberOptions options;
    std::string error;
    if (!VELTRANO::Member::parseMemberOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "veltrano-member: %s\n%s", error.c_str(),
                     VELTRANO::Member::memberUsage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(VELTRANO::Member::memberUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    VELTRANO::MemberWiring::Doorbell wake;
    if (!wake.ok()) {
        std::perror("veltrano-member: no descriptor for the program's wake-up");
        return 1;
    }
    g_wake.store(&wake);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction tones {};
    tones.sa_handler = onToneReportSignal;
    sigemptyset(&tones.sa_mask);
    sigaction(SIGUSR1, &tones, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int status = VELTRANO::Member::runMemberSession(options, stdout, stderr, g_stop, wake);
    g_wake.store(nullptr);
    return status;
}
