// veltrano-headless: the application without a window, driven by commands.

#include "headless_core.h"
#include "headless_options.h"
#include "headless_program.h"
#include "smem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (VELTRANO::Headless::wantsCoreShell(argc, argv)) {
        VELTRANO::Headless::CoreShellOptions core_options;
        std::string error;
        if (!VELTRANO::Headless::parseCoreShellOptions(std::vector<std::string>(argv + 1, argv + argc),
                                                       &core_options, &error)) {
            std::fprintf(stderr, "veltrano-headless: %s\n%s", error.c_str(),
                         VELTRANO::Headless::coreShellUsage().c_str());
            return VELTRANO::Headless::kExitBadCommand;
        }
        if (core_options.show_help) {
            std::printf("%s", VELTRANO::Headless::coreShellUsage().c_str());
            return 0;
        }
        setenv("JACK_NO_START_SERVER", "1", 0);
        return VELTRANO::Headless::runCoreShell(core_options);
    }
    VELTRANO::Headless::HeadlessOptions options;
    std::string error;
    if (!VELTRANO::Headless::parseHeadlessOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "veltrano-headless: %s\n%s", error.c_str(),
                     VELTRANO::Headless::headlessUsage().c_str());
        return VELTRANO::Headless::kExitBadCommand;
    }
    if (options.show_help) {
        std::printf("%s", VELTRANO::Headless::headlessUsage().c_str());
        return 0;
    }
    // The driver detection asks the JACK library whether a server runs; the program plays through its
    // stand-in driver and must never start one of its own (unless the caller says otherwise).
    setenv("JACK_NO_START_SERVER", "1", 0);
    // Tests give each run its own prefix on the shared-memory names: the boot check at start opens the
    // machine-wide bridge block, and runs side by side must not meet there.
    if (const char* prefix = std::getenv("VELTRANO_SHM_PREFIX"); prefix != nullptr) {
        if (smem_SetNamePrefix(prefix) != 0) {
            std::fprintf(
                stderr,
                "veltrano-headless: VELTRANO_SHM_PREFIX must be at most 64 characters, without '/'\n");
            return VELTRANO::Headless::kExitBadCommand;
        }
    }
    VELTRANO::Headless::HeadlessProgram program(std::move(options));
    return program.run();
}
