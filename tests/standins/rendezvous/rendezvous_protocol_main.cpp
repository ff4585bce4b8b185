// The rendezvous stand-in with its group protocol and member connections as a program, for member
// processes in network namespaces:
//   rendezvous_protocol_standin --cert FILE --key FILE [--address A] [--port P] [--knob NAME=VALUE]...
//                               [--stdin 0|1]
// The first line, printed once the socket is bound and the server runs, is "port N address A" (the ready
// line). Then "record PEER TYPE LENGTH" for every record a client sent, and "note ..." for every step of the
// group and its member connections: "note member ID TEXT", "note intro A B", "note start TO OTHER INDEX
// BASE MODE", "note terminate FROM TO PARAM", "note data_port FROM TO PORT INDEX", "note connected A B",
// "note failed A B".
// Commands on standard input, each answered "ok WORD" or "error WORD": "NAME VALUE" sets a knob (the same
// names as --knob: refuse, join_flags, hint, hint_in_alive, alive, drop_own_id, list, list_error, pack,
// enter, port_answer, auto_introduce, answer_join, start_mode, start_index_skew, base_port_shift,
// key_params HEX6|random, relay_terminate, echo_terminate, relay_data_port); "introduce A B" introduces two
// members by id; "quit" (or EOF) ends it. With "--stdin 0" it reads no commands and runs until SIGTERM or
// SIGINT (for runs whose standard input is not a pipe of their parent).
#include "RendezvousOptions.h"
#include "RendezvousProtocol.h"
#include "RendezvousStandin.h"

#include <signal.h>

#include <csignal>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    veltrano::standin::RendezvousConfig config;
    veltrano::standin::RendezvousKnobs knobs;
    bool read_stdin = true;
    const auto knob_option = [&knobs, &read_stdin](const std::string& option, const std::string& value) {
        if (option == "--stdin" && (value == "0" || value == "1")) {
            read_stdin = value == "1";
            return true;
        }
        const auto equals = value.find('=');
        if (option != "--knob" || equals == std::string::npos) {
            return false;
        }
        if (!veltrano::standin::applyRendezvousKnob(knobs, value.substr(0, equals),
                                                    value.substr(equals + 1))) {
            std::cerr << "bad knob " << value << "\n";
            return false;
        }
        return true;
    };
    if (!veltrano::standin::parseRendezvousOptions(argc, argv, "rendezvous_protocol_standin", config,
                                                   knob_option)) {
        return 2;
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    if (!read_stdin) {
        // blocked before any thread starts, so that only sigwait below takes them
        pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    }
    try {
        veltrano::standin::RendezvousProtocol protocol;
        protocol.setKnobs(knobs);
        std::mutex out_mutex;
        protocol.setNoteObserver([&out_mutex](const std::string& line) {
            std::lock_guard<std::mutex> lock(out_mutex);
            std::cout << "note " << line << std::endl;
        });
        config.handler = protocol.handler();
        veltrano::standin::RendezvousStandin standin(config);
        protocol.attach(&standin);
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
            std::cout << "port " << standin.port() << " address " << config.address << std::endl;
        }
        if (!read_stdin) {
            int signal_number = 0;
            sigwait(&stop_signals, &signal_number);
            return 0;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            std::string value;
            words >> command >> value;
            if (command.empty()) {
                continue;
            }
            if (command == "quit") {
                break;
            }
            bool good = false;
            if (command == "introduce") {
                std::string other;
                words >> other;
                try {
                    const auto a = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
                    const auto b = static_cast<uint32_t>(std::stoul(other, nullptr, 0));
                    protocol.introduce(a, b);
                    good = true;
                } catch (const std::exception&) {
                    good = false;
                }
            } else {
                auto current = protocol.knobs();
                good = veltrano::standin::applyRendezvousKnob(current, command, value);
                if (good) {
                    protocol.setKnobs(current);
                }
            }
            std::lock_guard<std::mutex> lock(out_mutex);
            std::cout << (good ? "ok " : "error ") << command << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
