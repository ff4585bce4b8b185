// veltrano-netdemo: starts the internal log and the socket layer, exchanges datagrams on loopback and
// says what it did. Exit status 0 on success.
//
//   veltrano-netdemo [log-folder]     (default: a new folder under the temporary directory)

#include "loopback_exchange.h"

#include <netc.h>
#include <vtinternallog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The given folder (made when missing) or a fresh temporary one, ending with "/"; empty on failure.
std::string prepareLogFolder(int argc, char** argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return "";
        }
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veltrano-netdemo-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            return "";
        }
        folder = name.data();
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    VELTRANO::addILog("netdemo " + line, VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::INFO);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [log-folder]\n", argv[0]);
        return 2;
    }
    std::string folder = prepareLogFolder(argc, argv);
    if (folder.empty()) {
        std::fprintf(stderr, "veltrano-netdemo: cannot make the log folder\n");
        return 1;
    }
    auto log = VELTRANO::IVTInternalLog::getSingletonInstance();
    log->start(folder);
    std::printf("internal log in %s\n", folder.c_str());

    uint32_t result = netc_initModule();
    bool is_ok = result == NETC_OK;
    if (!is_ok) {
        report(std::string("socket layer start failed: ") + netc_ErrorName(result));
    } else {
        report("socket layer started");
        is_ok = VELTRANO::runLoopbackExchange(report);
        netc_endModule();
        report("socket layer ended");
    }
    report(is_ok ? "loopback exchange succeeded" : "loopback exchange failed");
    log->end();
    return is_ok ? 0 : 1;
}
