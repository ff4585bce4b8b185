#include "NatLabFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace nat_test {

namespace {

constexpr auto kLineDeadline = std::chrono::seconds(60);

}  // namespace

std::string lineAfter(const std::string& output, const std::string& key) {
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + " ", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

size_t countLines(const std::string& output, const std::string& key) {
    std::istringstream in(output);
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) {
        if (line.rfind(key + " ", 0) == 0) {
            ++count;
        }
    }
    return count;
}

LabFiles::LabFiles() {
    if (!m_folder.made()) {
        throw std::runtime_error("no temp folder");
    }
    std::filesystem::create_directory(m_folder.path() / "ca");
    m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
    m_server = m_ca->issue(kServerName, {veltrano::test::NatTopology::kPublicAddress1});
    m_deployment = m_folder.file("deployment.json");
    std::ofstream out(m_deployment);
    out << "{\"trusted_CAs\": \"" << m_ca->certPath() << "\", \"request_secret\": \""
        << veltrano::test::randomHex(32) << "\", \"request_secret__for_GIP\": \""
        << veltrano::test::randomHex(32) << "\", \"response_secret\": \"" << veltrano::test::randomHex(32)
        << "\"}\n";
}

std::string LabFiles::logFolder(const std::string& member) const {
    const std::filesystem::path folder = m_folder.path() / ("log-" + member);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string NatLabFixture::logTail(int side, size_t lines) const {
    std::vector<std::string> all;
    const std::filesystem::path folder = m_files->logFolder(kMemberTexts[static_cast<size_t>(side)]);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            all.push_back(line);
        }
    }
    std::string out = "--- internal log of " + kMemberTexts[static_cast<size_t>(side)] + " ---\n";
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) {
        out += all[i] + "\n";
    }
    return out;
}

void NatLabFixture::build(const veltrano::test::NatTopologyConfig& config) {
    m_files = std::make_unique<LabFiles>();
    veltrano::test::NatTopologyConfig with_names = config;
    with_names.hosts_lines.push_back(std::string(veltrano::test::NatTopology::kPublicAddress1) + " " +
                                     kServerName);
    m_lab = std::make_unique<veltrano::test::NatTopology>(with_names);
}

void NatLabFixture::startStandins() {
    using veltrano::test::NatTopology;
    m_rendezvous = std::make_unique<veltrano::test::ChildProcess>(
        m_lab->inPublic({RENDEZVOUS_PROTOCOL_STANDIN, "--cert", m_files->serverCert().cert_path, "--key",
                         m_files->serverCert().key_path, "--address", NatTopology::kPublicAddress1, "--port",
                         std::to_string(kRendezvousPort)}));
    ASSERT_TRUE(m_rendezvous->waitForOutput("port " + std::to_string(kRendezvousPort), kLineDeadline))
        << m_rendezvous->output();
    m_rendezvous->writeLine("auto_introduce 1");
    for (const char* address : {NatTopology::kPublicAddress1, NatTopology::kPublicAddress2}) {
        m_portchecks.push_back(std::make_unique<veltrano::test::ChildProcess>(
            m_lab->inPublic(
                {PORTCHECK_STANDIN, "--address", address, "--port", std::to_string(kPortCheckPort)}),
            std::vector<std::string>{"VELTRANO_DEPLOYMENT_FILE=" + m_files->deploymentFile()}));
        ASSERT_TRUE(
            m_portchecks.back()->waitForOutput("port " + std::to_string(kPortCheckPort), kLineDeadline))
            << m_portchecks.back()->output();
    }
}

std::vector<std::string> NatLabFixture::managerArgs(bool ipv6_ext) {
    using veltrano::test::NatTopology;
    const std::string check1 =
        std::string(NatTopology::kPublicAddress1) + ":" + std::to_string(kPortCheckPort);
    const std::string check2 =
        std::string(NatTopology::kPublicAddress2) + ":" + std::to_string(kPortCheckPort);
    return {
        "--server",      std::string(NatTopology::kPublicAddress1) + ":" + std::to_string(kRendezvousPort),
        "--server-name", kServerName,
        "--realm",       "7",
        "--group",       "nat-room",
        "--ipv6-ext",    ipv6_ext ? "1" : "0",
        "--portcheck",   check1 + "," + check2};
}

veltrano::test::ChildProcess& NatLabFixture::startMember(int side, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {NAT_MEMBER,
                                     "--text",
                                     kMemberTexts[static_cast<size_t>(side)],
                                     "--peer-text",
                                     kMemberTexts[static_cast<size_t>(1 - side)],
                                     "--deployment",
                                     m_files->deploymentFile(),
                                     "--log",
                                     m_files->logFolder(kMemberTexts[static_cast<size_t>(side)])};
    argv.insert(argv.end(), args.begin(), args.end());
    m_members.push_back(std::make_unique<veltrano::test::ChildProcess>(m_lab->inMember(side, argv)));
    return *m_members.back();
}

std::pair<int, int> NatLabFixture::handOver() {
    auto& a = *m_members.at(0);
    auto& b = *m_members.at(1);
    for (auto* member : {&a, &b}) {
        EXPECT_TRUE(member->waitForOutput("keeper_add ", kLineDeadline)) << member->output();
        EXPECT_EQ(lineAfter(member->output(), "keeper_add"), "1") << member->output();
    }
    // The signalling's part: each learns the other's certificate fingerprint.
    a.writeLine("peer_fingerprint " + lineAfter(b.output(), "fingerprint"));
    b.writeLine("peer_fingerprint " + lineAfter(a.output(), "fingerprint"));
    for (auto* member : {&a, &b}) {
        if (!member->waitForOutput("media_ready", kLineDeadline)) {
            ADD_FAILURE() << member->output() << logTail(0) << logTail(1);
            return {-1, -1};
        }
    }
    a.writeLine("send");
    b.writeLine("send");
    std::pair<int, int> received{-1, -1};
    int* slots[2] = {&received.first, &received.second};
    for (int side = 0; side < 2; ++side) {
        auto& member = side == 0 ? a : b;
        if (!member.waitForOutput("srtp_received ", kLineDeadline)) {
            ADD_FAILURE() << member.output();
            continue;
        }
        *slots[side] = std::stoi(lineAfter(member.output(), "srtp_received"));
    }
    a.writeLine("quit");
    b.writeLine("quit");
    for (auto* member : {&a, &b}) {
        EXPECT_TRUE(member->waitForOutput("done", kLineDeadline)) << member->output();
    }
    return received;
}

void NatLabFixture::TearDown() {
    if (std::getenv("NAT_LAB_VERBOSE") != nullptr) {
        // What every process said, for looking at a case that passed.
        if (m_rendezvous) {
            m_rendezvous->readAvailable();
            std::cout << "--- rendezvous stand-in ---\n" << m_rendezvous->output();
        }
        for (size_t side = 0; side < m_members.size(); ++side) {
            m_members[side]->readAvailable();
            std::cout << "--- " << kMemberTexts[side] << " ---\n" << m_members[side]->output();
        }
    }
    // Members first, then the stand-ins, then the namespaces they ran in.
    m_members.clear();
    m_portchecks.clear();
    m_rendezvous.reset();
    m_lab.reset();
}

}  // namespace nat_test
