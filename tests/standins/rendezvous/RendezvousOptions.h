#pragma once
// Command-line options shared by the rendezvous stand-in programs:
//   PROGRAM --cert FILE --key FILE [--address A] [--port P]

#include "RendezvousStandin.h"

#include <cstdint>
#include <iostream>
#include <string>

namespace veltrano::standin {

/** Fills `config` from the options; on a bad or missing one prints why and returns false. */
inline bool parseRendezvousOptions(int argc, char** argv, const std::string& program,
                                   RendezvousConfig& config) {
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
            config.port = static_cast<uint16_t>(std::stoul(value));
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
