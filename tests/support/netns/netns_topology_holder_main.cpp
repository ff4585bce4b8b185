// Makes one named namespace, prints "made NAME" and waits until killed or until standard input ends, so
// a test can kill it the way a time-out does and watch the namespace go.
#include "NetnsTopology.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main() {
    try {
        veltrano::test::NetnsTopology topology;
        topology.add("held");
        std::printf("made %s\n", topology.name("held").c_str());
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "netns_topology_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
