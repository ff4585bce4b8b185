// The rendezvous stand-in as a program, for runs outside a test process (and in network namespaces):
//   rendezvous_standin --cert FILE --key FILE [--address 127.0.0.1] [--port 0]
// Prints "port N" first, then one line per event ("record PEER HEX", "activated PEER full|resumed",
// "close_notify PEER", "alert PEER NAME", "ended PEER WHAT"). Reads commands on standard input:
// "send HEX", "pair HEX HEX" (two records in one datagram), "close", "quit". Ends at "quit" or EOF.
#include "RendezvousOptions.h"
#include "RendezvousStandin.h"

#include <botan/hex.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    veltrano::standin::RendezvousConfig config;
    if (!veltrano::standin::parseRendezvousOptions(argc, argv, "rendezvous_standin", config)) {
        return 2;
    }
    try {
        veltrano::standin::RendezvousStandin standin(config);
        std::mutex out_mutex;
        standin.setEventObserver([&out_mutex](const veltrano::standin::RendezvousEvent& event) {
            using Kind = veltrano::standin::RendezvousEvent::Kind;
            std::lock_guard<std::mutex> lock(out_mutex);
            const std::string peer = std::to_string(event.peer_port);
            const std::string text(event.data.begin(), event.data.end());
            switch (event.kind) {
                case Kind::kRecord:
                    std::printf("record %s %s\n", peer.c_str(), Botan::hex_encode(event.data).c_str());
                    break;
                case Kind::kActivated:
                    std::printf("activated %s %s\n", peer.c_str(), event.full_handshake ? "full" : "resumed");
                    break;
                case Kind::kCloseNotify:
                    std::printf("close_notify %s\n", peer.c_str());
                    break;
                case Kind::kAlert:
                    std::printf("alert %s %s\n", peer.c_str(), text.c_str());
                    break;
                case Kind::kSessionEnded:
                    std::printf("ended %s %s\n", peer.c_str(), text.c_str());
                    break;
            }
            std::fflush(stdout);
        });
        {
            std::lock_guard<std::mutex> lock(out_mutex);
            std::printf("port %u\n", static_cast<unsigned>(standin.port()));
            std::fflush(stdout);
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "quit") {
                break;
            }
            if (command == "close") {
                standin.closeAll();
            } else if (command == "send" || command == "pair") {
                std::vector<std::vector<uint8_t>> records;
                std::string hex;
                while (words >> hex) {
                    records.push_back(Botan::hex_decode(hex));
                }
                if (command == "send" && records.size() == 1) {
                    standin.sendToAll(records.front());
                } else if (command == "pair" && records.size() == 2) {
                    standin.sendPackedToAll(records);
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "rendezvous stand-in: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
