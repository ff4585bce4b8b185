// The port-check stand-in as a program:
//   portcheck_standin [--address 127.0.0.1] [--port 0] [--count 2] [--rule origin:base:step]
// Keys come from the deployment settings file (VELTRANO_DEPLOYMENT_FILE): "request_secret",
// "request_secret__for_GIP" and "response_secret" (64 hex digits). Prints "port N" for each instance
// (ports after the first are chosen by the system when --port is 0, else --port + i), then runs until
// standard input ends. With --rule the answers report the external port by that rule (PortCheckRules.h).
#include "PortCheckRules.h"
#include "PortCheckStandin.h"

#include <DeploymentParams.h>

#include <botan/hex.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    unsigned long port = 0;
    unsigned long count = 1;
    std::string rule_text;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--address") {
            address = argv[i + 1];
        } else if (option == "--port") {
            port = std::stoul(argv[i + 1]);
        } else if (option == "--rule") {
            rule_text = argv[i + 1];
        } else if (option == "--count") {
            count = std::stoul(argv[i + 1]);
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    veltrano::standin::PortCheckConfig config;
    config.address = address;
    config.request_keys = {qlconstparam::GetParam("request_secret"),
                           qlconstparam::GetParam("request_secret__for_GIP")};
    config.request_key_names = {"request_secret", "request_secret__for_GIP"};
    if (!rule_text.empty()) {
        veltrano::standin::PortRule rule;
        if (!veltrano::standin::PortRule::parse(rule_text, rule)) {
            std::cerr << "portcheck_standin: --rule wants origin:base:step\n";
            return 2;
        }
        config.answer_hook = veltrano::standin::portRuleHook(rule);
    }
    try {
        const auto key = Botan::hex_decode(qlconstparam::GetParam("response_secret"));
        if (key.size() != config.answer_key.size() || config.request_keys[0].empty() ||
            config.request_keys[1].empty()) {
            std::cerr << "portcheck_standin: the deployment file lacks the port-check keys\n";
            return 2;
        }
        std::copy(key.begin(), key.end(), config.answer_key.begin());
        std::vector<std::unique_ptr<veltrano::standin::PortCheckStandin>> instances;
        for (unsigned long i = 0; i < count; ++i) {
            config.port = port == 0 ? 0 : static_cast<uint16_t>(port + i);
            instances.push_back(std::make_unique<veltrano::standin::PortCheckStandin>(config));
            std::printf("port %u\n", static_cast<unsigned>(instances.back()->port()));
        }
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const std::exception& e) {
        std::cerr << "portcheck_standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
