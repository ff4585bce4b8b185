// The rendezvous stand-in with its group protocol as a program, for member processes in network namespaces:
//   rendezvous_protocol_standin --cert FILE --key FILE [--address A] [--port P]
// Prints "port N" first, then "record PEER TYPE LENGTH" for every record a client sent. Commands on standard
// input set the knobs: "refuse N", "join_flags N", "hint N", "hint_in_alive 0|1", "alive 0|1",
// "drop_own_id 0|1", "list 0|1", "list_error 0|1", "pack 0|1", "enter 0|1", "port_answer 0|1"; "quit" (or
// EOF) ends it.
#include "RendezvousProtocol.h"
#include "RendezvousOptions.h"
#include "RendezvousStandin.h"

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    veltrano::standin::RendezvousConfig config;
    if (!veltrano::standin::parseRendezvousOptions(argc, argv, "rendezvous_protocol_standin", config)) {
        return 2;
    }
    try {
        veltrano::standin::RendezvousProtocol protocol;
        config.handler = protocol.handler();
        veltrano::standin::RendezvousStandin standin(config);
        protocol.attach(&standin);
        std::mutex out_mutex;
        standin.setEventObserver([&](const veltrano::standin::RendezvousEvent& event) {
            if (event.kind != veltrano::standin::RendezvousEvent::kRecord || event.data.empty()) {
                return;
            }
            std::lock_guard<std::mutex> lock(out_mutex);
            std::cout << "record " << event.peer_port << " " << static_cast<int>(event.data[0]) << " "
                      << event.data.size() << std::endl;
        });
        {
            std::lock_guard<std::mutex> lock(out_mutex);
            std::cout << "port " << standin.port() << std::endl;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            unsigned long value = 0;
            words >> command >> value;
            if (command == "quit") {
                break;
            }
            auto knobs = protocol.knobs();
            if (command == "refuse") {
                knobs.refuse_reason = static_cast<uint8_t>(value);
            } else if (command == "join_flags") {
                knobs.join_flags = static_cast<uint8_t>(value);
            } else if (command == "hint") {
                knobs.alive_hint = static_cast<uint32_t>(value);
            } else if (command == "hint_in_alive") {
                knobs.alive_with_hint = value != 0;
            } else if (command == "alive") {
                knobs.answer_alive = value != 0;
            } else if (command == "drop_own_id") {
                knobs.drop_own_id = value != 0;
            } else if (command == "list") {
                knobs.answer_list = value != 0;
            } else if (command == "list_error") {
                knobs.list_error = value != 0;
            } else if (command == "pack") {
                knobs.pack_port_answer = value != 0;
            } else if (command == "enter") {
                knobs.answer_enter = value != 0;
            } else if (command == "port_answer") {
                knobs.answer_port = value != 0;
            } else {
                std::lock_guard<std::mutex> lock(out_mutex);
                std::cout << "unknown " << command << std::endl;
                continue;
            }
            protocol.setKnobs(knobs);
            std::lock_guard<std::mutex> lock(out_mutex);
            std::cout << "ok " << command << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
