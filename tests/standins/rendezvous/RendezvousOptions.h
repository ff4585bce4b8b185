#pragma once
// Command-line options shared by the rendezvous stand-in programs:
//   PROGRAM --cert FILE --key FILE [--address A] [--port P] [program options]

#include "RendezvousStandin.h"

#include <cstdint>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

namespace veltrano::standin {

/** Fills `config` from the options; `extra` takes the program's own options (false: unknown). On a bad or
 *  missing one prints why and returns false. */
inline bool parseRendezvousOptions(
    int argc, char** argv, const std::string& program, RendezvousConfig& config,
    const std::function<bool(const std::string& option, const std::string& value)>& extra = nullptr) {
    if (argc % 2 == 0) {
        std::cerr << "option " << argv[argc - 1] << " has no value\n";
        return false;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--cert") {
            config.cert_path = value;
        } else if (option == "--key") {
            config.key_path = value;
        } else if (option == "--address") {
            config.address = value;
        } else if (option == "--port") {
            unsigned long port = 0;
            try {
                port = std::stoul(value);
            } catch (const std::exception&) {
                port = 65536;
            }
            if (port > 65535) {
                std::cerr << "bad port " << value << "\n";
                return false;
            }
            config.port = static_cast<uint16_t>(port);
        } else if (extra && extra(option, value)) {
            continue;
        } else {
            std::cerr << "unknown option " << option << "\n";
            return false;
        }
    }
    if (config.cert_path.empty() || config.key_path.empty()) {
        std::cerr << "usage: " << program << " --cert FILE --key FILE [--address A] [--port P]\n";
        return false;
    }
    return true;
}

}  // namespace veltrano::standin
