// veltrano-loopback: a room of two members in one process on loopback. Member 1 hears a tone or a WAV
// file as its input; what member 2 renders is written to a WAV file. See --help.

#include "loopback_jack.h"
#include "loopback_options.h"
#include "loopback_session.h"

#include <smem.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    VELTRANO::Loopback::LoopbackOptions options;
    std::string error;
    if (!VELTRANO::Loopback::parseLoopbackOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "veltrano-loopback: %s\n%s", error.c_str(),
                     VELTRANO::Loopback::loopbackUsage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(VELTRANO::Loopback::loopbackUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    // Tests give each run its own prefix on the shared-memory names, so that runs side by side never
    // share a bridge block; the plug-in side they start takes the same prefix.
    if (const char* prefix = std::getenv("VELTRANO_SHM_PREFIX"); prefix != nullptr) {
        if (smem_SetNamePrefix(prefix) != 0) {
            std::fprintf(stderr, "veltrano-loopback: VELTRANO_SHM_PREFIX must be at most 64 characters\n");
            return 2;
        }
    }
    if (!VELTRANO::Loopback::resolveAudioPath(&options, stdout, &error)) {
        std::fprintf(stderr, "veltrano-loopback: %s\n", error.c_str());
        return 1;
    }
    return VELTRANO::Loopback::runLoopbackSession(options, stdout, stderr);
}
