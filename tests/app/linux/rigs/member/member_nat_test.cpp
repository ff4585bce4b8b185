// Two member processes behind two NAT routers (network namespaces): the local room service, the
// rendezvous stand-in and the port checks run in the "public" namespace, and each member reaches them
// through its router. Where the NATs let holes be punched, both members add each other and hear each
// other's tone; where they do not, both are told the connection failed and stay in the room.

#include "member_checks.h"
#include "member_process.h"
#include "member_room_run.h"

#include <ChildProcess.h>
#include <NatTopology.h>
#include <NetnsTestSkip.h>
#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace veltrano_test {
namespace {

using veltrano::test::NatKind;
using veltrano::test::NatTopology;
using veltrano::test::NatTopologyConfig;

constexpr uint16_t kRendezvousPort = 7274;
constexpr uint16_t kPortCheckPort = 7275;  // the port the manager asks the configured port checks at
// Used as the name in the service's certificate only. The one hosts line below maps the rendezvous
// name, not this one.
constexpr const char* kServiceName = "rooms.test";

// Changes the hex letters of an IPv6 address and leaves an IPv4 address as it is. The lambda takes
// unsigned char because std::toupper is undefined for a negative char value.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return text;
}

struct NatCase {
    // Becomes the end of the test's name and the name its logs are kept under, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    NatKind nat_a;
    NatKind nat_b;
    bool ipv6;
    // The expected outcome: it picks the branch of checks and whether each member is told to wait
    // for a partner.
    bool connects;
};

// GoogleTest finds this overload through the argument's type. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const NatCase& c, std::ostream* os) {
    *os << c.name;
}

/** The stand-ins on the public network, the room and its two members, each behind its NAT. Members go
 *  first, then the stand-ins, then the namespaces (also when a step throws). */
class NatRoom {
public:
    NatRoom(const TempFolder& folder, const NatCase& c) : m_folder(folder) {
        std::filesystem::create_directory(folder.path() / "ca");
        m_ca = std::make_unique<veltrano::test::TestCa>(folder.file("ca"));
        // The members reach the service by its address and the rendezvous server by its name.
        const auto service_cert = m_ca->issue(kServiceName, {NatTopology::kPublicAddress1});
        const auto rendezvous_cert = m_ca->issue(kRendezvousName, {NatTopology::kPublicAddress1});
        m_deployment = folder.file("deployment.json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the port checks are pointed at it. Members get the same file, so both
        // ends work with the same freshly drawn secrets.
        std::ofstream(m_deployment) << "{\"trusted_CAs\": \"" << m_ca->certPath()
                                    << "\", \"portcheck_server_1\": \"" << NatTopology::kPublicAddress1
                                    << "\", \"portcheck_server_2\": \"" << NatTopology::kPublicAddress2
                                    << "\", \"request_secret\": \"" << veltrano::test::randomHex(32)
                                    << "\", \"request_secret__for_GIP\": \"" << veltrano::test::randomHex(32)
                                    << "\", \"response_secret\": \"" << veltrano::test::randomHex(32)
                                    << "\"}\n";
        NatTopologyConfig config;
        config.nat_a = c.nat_a;
        config.nat_b = c.nat_b;
        config.ipv6 = c.ipv6;
        // Maps the rendezvous name to the address that its certificate lists and its server is
        // started on. The three must stay the same.
        config.hosts_lines = {std::string(NatTopology::kPublicAddress1) + " " + kRendezvousName};
        m_lab = std::make_unique<NatTopology>(config);

        m_rendezvous = std::make_unique<veltrano::test::ChildProcess>(
            m_lab->inPublic({VELTRANO_RENDEZVOUS_PROGRAM, "--cert", rendezvous_cert.cert_path, "--key",
                             rendezvous_cert.key_path, "--address", NatTopology::kPublicAddress1, "--port",
                             std::to_string(kRendezvousPort), "--knob", "auto_introduce=1"}));
        if (!m_rendezvous->waitForOutput("port " + std::to_string(kRendezvousPort), 60s)) {
            throw std::runtime_error("the rendezvous stand-in did not start: " + m_rendezvous->output());
        }
        // Both checks use the same port number and differ by address, one for each
        // portcheck_server entry of the deployment file. Each must report its port before the next
        // is started.
        for (const char* address : {NatTopology::kPublicAddress1, NatTopology::kPublicAddress2}) {
            m_portchecks.push_back(std::make_unique<veltrano::test::ChildProcess>(
                m_lab->inPublic({VELTRANO_PORTCHECK_PROGRAM, "--address", address, "--port",
                                 std::to_string(kPortCheckPort)}),
                std::vector<std::string>{"VELTRANO_DEPLOYMENT_FILE=" + m_deployment}));
            if (!m_portchecks.back()->waitForOutput("port " + std::to_string(kPortCheckPort), 60s)) {
                throw std::runtime_error("a port check did not start: " + m_portchecks.back()->output());
            }
        }
        veltrano::test::RoomServiceLaunch launch;
        launch.prefix = m_lab->inPublic({});
        launch.address = NatTopology::kPublicAddress1;
        launch.control_netns = m_lab->topology().name(NatTopology::kPublic);
        m_service = std::make_unique<veltrano::test::RoomServiceProcess>(
            service_cert,
            std::vector<std::string>{"--ticket-server-url", "nsgm://" + std::string(kRendezvousName) + ":" +
                                                                std::to_string(kRendezvousPort)},
            launch);
        // The service's certificate comes from the test's own CA, so this trust has to be set
        // before the first control call below.
        m_service->setControlTrust(m_ca->certPath());
        m_service->control("addRoom", std::string(R"({"roomId":")") + kRoomId +
                                          R"(","name":"room","ownerUserId":"user-1","password":"pw"})");
        // Side 0 gets token-1 and user-1, side 1 gets token-2 and user-2. The same numbering is
        // rebuilt in startMember, and user-1 is the owner named in addRoom.
        for (int side = 0; side < 2; ++side) {
            const std::string n = std::to_string(side + 1);
            m_service->control("addToken", R"({"token":"token-)" + n + R"(","userId":"user-)" + n + "\"}");
            if (folder.secretFile("token-" + n, "token-" + n).empty()) {
                throw std::runtime_error("no token file");
            }
        }
        // The content must equal the password given to addRoom above, or the members could not
        // enter the room.
        m_password_file = folder.secretFile("password", "pw");
        if (m_password_file.empty()) {
            throw std::runtime_error("no password file");
        }
    }
    // Asks each member to end and gives it up to 60 s; one that overruns is killed when its
    // MemberProcess is destroyed. Members the test has already reaped are passed over at once. The
    // namespaces go last because everything else runs inside them.
    ~NatRoom() {
        for (auto& member : m_members) {
            if (member) {
                member->signal(SIGTERM);
                (void)member->waitFor(60s);
            }
        }
        m_members.clear();
        m_service.reset();
        m_portchecks.clear();
        m_rendezvous.reset();
        m_lab.reset();
    }
    NatRoom(const NatRoom&) = delete;
    NatRoom& operator=(const NatRoom&) = delete;

    /** Member `side` (client-1 behind NAT A, client-2 behind NAT B), told to expect `partners` partners. */
    MemberProcess& startMember(int side, int partners) {
        const std::string n = std::to_string(side + 1);
        // The env program sets the deployment file for the member, as MemberProcess takes
        // arguments but no environment. The expected member count includes the member itself: one
        // partner gives 2, no partner gives 1, so that member does not wait for anyone.
        std::vector<std::string> argv = m_lab->inMember(side, {"/usr/bin/env",
                                                               "VELTRANO_DEPLOYMENT_FILE=" + m_deployment,
                                                               memberProgram(),
                                                               "--service",
                                                               m_service->host(),
                                                               "--client-id",
                                                               "client-" + n,
                                                               "--user-id",
                                                               "user-" + n,
                                                               "--token-file",
                                                               m_folder.file("token-" + n),
                                                               "--room",
                                                               kRoomId,
                                                               "--password-file",
                                                               m_password_file,
                                                               "--tone",
                                                               std::to_string(kTones[side]),
                                                               "--seconds",
                                                               "2",
                                                               "--frames",
                                                               "256",
                                                               "--cert-key-bits",
                                                               "2048",
                                                               "--expect-members",
                                                               std::to_string(partners + 1),
                                                               "--join-timeout",
                                                               "200",
                                                               "--output",
                                                               m_folder.file("member-" + n + ".wav"),
                                                               "--log-folder",
                                                               m_folder.file("log-" + n),
                                                               "--hold"});
        if (side == 0) {
            argv.push_back("--owner");
        }
        // The position in m_members is the order of starting, not the side, so side 0 must be
        // started before side 1 for member(side) to find the right one. The returned reference
        // survives later starts because the vector holds pointers.
        m_members.push_back(std::make_unique<MemberProcess>(argv, m_folder.file("member-" + n + ".out"),
                                                            m_folder.file("member-" + n + ".err")));
        return *m_members.back();
    }

    // Throws std::out_of_range for a side that has not been started.
    MemberProcess& member(int side) { return *m_members.at(static_cast<size_t>(side)); }
    const veltrano::test::RoomServiceProcess& service() const { return *m_service; }
    std::string outputs() const {
        std::string text;
        for (const auto& member : m_members) {
            text += member->output() + member->errorOutput() + "\n";
        }
        return text;
    }

private:
    // Only a reference: the folder must outlive the room, so the test declares it first.
    const TempFolder& m_folder;
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    std::string m_deployment;
    std::string m_password_file;
    // The order of these fields matters. If the constructor throws, the destructor body does not
    // run and the fields are destroyed from last to first: members, service, port checks,
    // rendezvous, then the namespaces, as in ~NatRoom.
    std::unique_ptr<NatTopology> m_lab;
    std::unique_ptr<veltrano::test::ChildProcess> m_rendezvous;
    std::vector<std::unique_ptr<veltrano::test::ChildProcess>> m_portchecks;
    std::unique_ptr<veltrano::test::RoomServiceProcess> m_service;
    std::vector<std::unique_ptr<MemberProcess>> m_members;
};

class MemberNatTest : public ::testing::TestWithParam<NatCase> {};

TEST_P(MemberNatTest, MembersConnectOrFailAsTheNatsAllow) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    const NatCase c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    // Declared outside the assertion so that the room lives on after it. An exception from the
    // constructor ends the test here with its message.
    std::unique_ptr<NatRoom> room;
    ASSERT_NO_THROW(room = std::make_unique<NatRoom>(folder, c));
    // Where no path can be punched, neither waits for a partner: both play, hold the room and report the
    // failed connection as news.
    const int partners = c.connects ? 1 : 0;
    room->startMember(0, partners);
    room->startMember(1, partners);
    const std::string other[2] = {"client-2", "client-1"};
    if (c.connects) {
        for (int side = 0; side < 2; ++side) {
            // Waiting for this line first lets the checks below search the output once, without a
            // deadline of their own.
            EXPECT_TRUE(saysWithin(room->member(side), "output written", 240s)) << room->outputs();
            EXPECT_NE(room->member(side).output().find("added " + other[side] + ": add_member 0"),
                      std::string::npos)
                << room->outputs();
            // The path runs between the routers' public addresses (IPv6: between the members themselves).
            const std::string remote =
                c.ipv6 ? NatTopology::memberIpv6(1 - side) : NatTopology::wanAddress(1 - side);
            // The space after the address ends the match, so an address ending in 1 is not found
            // inside one ending in 12. For side 0 the expected address is that of side 1, and the
            // other way round.
            EXPECT_NE(room->member(side).output().find("remote " + upper(remote) + " "), std::string::npos)
                << room->outputs();
        }
        // The tones are crossed: side 0 plays kTones[0] and must hear kTones[1]. This shows that
        // audio flows both ways and not just that a path was reported.
        EXPECT_TRUE(hearsWithin(room->member(0), kTones[1], 60s)) << room->outputs();
        EXPECT_TRUE(hearsWithin(room->member(1), kTones[0], 60s)) << room->outputs();
    } else {
        for (int side = 0; side < 2; ++side) {
            // The same line as in the connected case, with -1 in place of 0. Each member has to
            // report the failure itself.
            EXPECT_TRUE(saysWithin(room->member(side), "added " + other[side] + ": add_member -1", 240s))
                << room->outputs();
        }
        for (int side = 0; side < 2; ++side) {
            EXPECT_TRUE(room->member(side).isRunning()) << room->outputs();
        }
        const auto listed = listedClientIds(room->service(), kRoomId);
        // The service must still list both members after the failure. This is read before the
        // SIGTERM below, which makes them leave.
        EXPECT_EQ(listed.size(), 2u) << room->outputs();
    }
    // The members are stopped one after the other. A member that outlasts the 60 s gives -1 and
    // fails the check just like a bad exit status.
    for (int side = 0; side < 2; ++side) {
        room->member(side).signal(SIGTERM);
        EXPECT_EQ(room->member(side).waitFor(60s), 0) << room->outputs();
    }
    // Called while the folder still exists; it is destroyed when the test returns.
    keepLogs(folder, c.name);
}

// The last two values are ipv6 and connects. Two random symmetric NATs are expected to fail over
// IPv4 (false, false), while the same pair with IPv6 (true, true) is expected to connect, with the
// members' own addresses as the remote ones.
INSTANTIATE_TEST_SUITE_P(
    Nats, MemberNatTest,
    ::testing::Values(
        NatCase{"PortPreservingBoth", NatKind::kPortPreserving, NatKind::kPortPreserving, false, true},
        NatCase{"SequentialSymmetricA", NatKind::kSequentialSymmetric, NatKind::kPortPreserving, false, true},
        NatCase{"RandomSymmetricBoth", NatKind::kRandomSymmetric, NatKind::kRandomSymmetric, false, false},
        NatCase{"RandomSymmetricBothWithIpv6", NatKind::kRandomSymmetric, NatKind::kRandomSymmetric, true,
                true}),
    [](const ::testing::TestParamInfo<NatCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace veltrano_test
