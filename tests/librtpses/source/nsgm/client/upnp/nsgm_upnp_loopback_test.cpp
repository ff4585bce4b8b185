// Mapping, retries, NAT-PMP and release against the gateway stand-in on loopback.

#include "UpnpLoopbackFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace nsgm_upnp_test {
namespace {

using veltrano::test::IgdOptions;

// Builds the 12-byte NAT-PMP request that maps a UDP port: version 0, opcode 1, two reserved
// bytes, then the fields in network byte order. Internal port 15014 (0x3AA6) becomes 0x3A, 0xA6
// and lifetime 36000 becomes 0, 0, 0x8C, 0xA0. Lifetime 0 makes it a delete.
std::vector<uint8_t> natpmp(uint16_t internal, uint16_t suggested, uint32_t lifetime) {
    return {0,
            1,
            0,
            0,
            static_cast<uint8_t>(internal >> 8),
            static_cast<uint8_t>(internal),
            static_cast<uint8_t>(suggested >> 8),
            static_cast<uint8_t>(suggested),
            static_cast<uint8_t>(lifetime >> 24),
            static_cast<uint8_t>(lifetime >> 16),
            static_cast<uint8_t>(lifetime >> 8),
            static_cast<uint8_t>(lifetime)};
}

// Binary mode keeps the line endings, since the result is compared byte for byte with the SOAP
// body. A file that cannot be opened yields an empty string and shows up as a mismatch there.
std::string golden() {
    std::ifstream file(NSGM_UPNP_GOLDEN_DIR "/add_port_mapping_body.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(UpnpLoopbackTest, MapsOverUpnpAndReleasesWithOneDelete) {
    auto& gw = start();
    nsgm_upnp_record* r = record();
    ASSERT_NE(r, nullptr);
    // Setup alone does not list a record; the first mapping does, as the count of 1 further down
    // shows.
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
    uint16_t external = 0;
    // Starts at a value that is neither outcome, so the later 0 proves that the call wrote it.
    uint32_t by_natpmp = 7;
    ASSERT_EQ(nsgm_upnp_add_port_mapping_with_opt(r, 15010, &external, &by_natpmp), 0u);
    EXPECT_EQ(external, 15010);
    EXPECT_EQ(by_natpmp, 0u);
    EXPECT_EQ(nsgm_upnp_listed_count(), 1u);

    const auto searches = gw.ssdpReceived();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0], std::string(nsgm_upnp_search_text()));
    EXPECT_EQ(gw.descriptionFetches(), 1u);

    const auto soap = gw.soapReceived();
    ASSERT_EQ(soap.size(), 1u);
    const std::string& raw = soap[0].raw;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(raw.rfind("POST /ctl/IPConn HTTP/1.1\r\n", 0), 0u) << raw;
    // The CRLF on both sides pins the whole header line, so extra text before or after it would
    // not match.
    const size_t action =
        raw.find("\r\nSOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"\r\n");
    const size_t type = raw.find("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n");
    ASSERT_NE(action, std::string::npos) << raw;
    ASSERT_NE(type, std::string::npos) << raw;
    // The order of the two headers is part of the expected request, not just their presence.
    EXPECT_LT(action, type);
    EXPECT_EQ(soap[0].body, golden());
    EXPECT_TRUE(gw.natPmpReceived().empty());

    ASSERT_EQ(nsgm_upnp_release(r), 0u);
    // The earlier list is a snapshot, so the log is fetched again to see the delete as its second
    // entry.
    const auto after = gw.soapReceived();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].action, "DeletePortMapping");
    EXPECT_EQ(after[1].args.at("NewExternalPort"), "15010");
    EXPECT_EQ(after[1].args.at("NewProtocol"), "UDP");
    EXPECT_EQ(after[1].args.at("NewRemoteHost"), "");
    EXPECT_TRUE(gw.upnpMappings().empty());
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
}

TEST_F(UpnpLoopbackTest, RefusalRetriesWithLeaseZeroOnARandomPort) {
    IgdOptions o;
    // Two refusals leave the third request to succeed, hence three SOAP entries in all.
    o.soap_refusals = 2;
    auto& gw = start(o);
    nsgm_upnp_record* r = record();
    uint16_t external = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping(r, 15012, &external), 0u);
    const auto soap = gw.soapReceived();
    ASSERT_EQ(soap.size(), 3u);
    EXPECT_EQ(soap[0].args.at("NewExternalPort"), "15012");
    EXPECT_EQ(soap[0].args.at("NewLeaseDuration"), "28800");
    // Both retries change the external port and the lease but keep the internal port. The random
    // port must fall within 25004 to 25053, a span of 50 values.
    for (size_t i = 1; i < 3; ++i) {
        const int port = std::stoi(soap[i].args.at("NewExternalPort"));
        EXPECT_GE(port, 25004);
        EXPECT_LE(port, 25053);
        EXPECT_EQ(soap[i].args.at("NewLeaseDuration"), "0");
        EXPECT_EQ(soap[i].args.at("NewInternalPort"), "15012");
    }
    // The caller must learn the port of the accepted third request, not the 15012 it asked for.
    EXPECT_EQ(std::to_string(external), soap[2].args.at("NewExternalPort"));
}

TEST_F(UpnpLoopbackTest, ThreeRefusalsLeadToNatPmpAndItsDelete) {
    IgdOptions o;
    // One refusal more than in the retry test: all three UPnP attempts fail, and NAT-PMP takes
    // over with the port first asked for.
    o.soap_refusals = 3;
    auto& gw = start(o);
    nsgm_upnp_record* r = record();
    uint16_t external = 0;
    uint32_t by_natpmp = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping_with_opt(r, 15014, &external, &by_natpmp), 0u);
    EXPECT_EQ(by_natpmp, 1u);
    EXPECT_EQ(external, 15014);
    EXPECT_EQ(gw.soapReceived().size(), 3u);
    auto pmp = gw.natPmpReceived();
    ASSERT_EQ(pmp.size(), 1u);
    EXPECT_EQ(pmp[0].bytes, natpmp(15014, 15014, 36000));
    EXPECT_EQ(pmp[0].source_port, 20675);
    ASSERT_EQ(nsgm_upnp_release(r), 0u);
    pmp = gw.natPmpReceived();
    ASSERT_EQ(pmp.size(), 2u);
    // The delete repeats both ports and sets the lifetime to 0.
    EXPECT_EQ(pmp[1].bytes, natpmp(15014, 15014, 0));
    EXPECT_EQ(gw.soapReceived().size(), 3u);  // no UPnP mapping to delete
    EXPECT_TRUE(gw.natPmpMappings().empty());
}

TEST_F(UpnpLoopbackTest, SecondRecordOfTheSameGatewayMapsWithoutASearch) {
    auto& gw = start();
    nsgm_upnp_record* a = record();
    nsgm_upnp_record* b = record();
    uint16_t external = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping(a, 15020, &external), 0u);
    ASSERT_EQ(nsgm_upnp_add_port_mapping(b, 15021, &external), 0u);
    // The second record reuses the gateway found for the first: one search and one description
    // fetch serve two mappings.
    EXPECT_EQ(gw.ssdpReceived().size(), 1u);
    EXPECT_EQ(gw.descriptionFetches(), 1u);
    EXPECT_EQ(gw.soapReceived().size(), 2u);
    EXPECT_EQ(nsgm_upnp_listed_count(), 2u);
    ASSERT_EQ(nsgm_upnp_release_all(), 0u);
    EXPECT_TRUE(gw.upnpMappings().empty());
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
}

TEST_F(UpnpLoopbackTest, NinthMappingGoesToNatPmp) {
    auto& gw = start();
    nsgm_upnp_record* r = record();
    // Ports 15030 to 15037 fill the eight UPnP places. by_natpmp starts at 1 in each round, so
    // reading 0 shows that the call set it.
    for (uint16_t i = 0; i < 8; ++i) {
        uint16_t external = 0;
        uint32_t by_natpmp = 1;
        ASSERT_EQ(
            nsgm_upnp_add_port_mapping_with_opt(r, static_cast<uint16_t>(15030 + i), &external, &by_natpmp),
            0u);
        EXPECT_EQ(by_natpmp, 0u);
    }
    uint16_t external = 0;
    uint32_t by_natpmp = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping_with_opt(r, 15038, &external, &by_natpmp), 0u);
    EXPECT_EQ(by_natpmp, 1u);
    EXPECT_EQ(gw.upnpMappings().size(), 8u);
    EXPECT_EQ(gw.natPmpMappings().size(), 1u);
    // One release has to clear both kinds, the eight UPnP mappings and the single NAT-PMP one.
    ASSERT_EQ(nsgm_upnp_release(r), 0u);
    EXPECT_TRUE(gw.upnpMappings().empty());
    EXPECT_TRUE(gw.natPmpMappings().empty());
}

TEST_F(UpnpLoopbackTest, EveryPortTriedComesFromThePortSet) {
    IgdOptions o;
    // Forces two retries, so the check covers the randomly chosen ports as well as the first one.
    o.soap_refusals = 2;
    auto& gw = start(o);
    nsgm_upnp_record* r = record();
    const uint8_t v6[16] = {0x24, 0x0B, 0, 0, 0, 0, 0x12};
    nsgm_upnp_apply_port_set(r, v6);
    uint16_t set[NSGM_UPNP_PORT_SET_SIZE];
    // The expected set comes from the module's own function for the same address. This test
    // therefore checks that mapping stays inside the set, not that the set is derived correctly.
    ASSERT_TRUE(nsgm_upnp_make_port_set(v6, set));
    uint16_t external = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping(r, 15040, &external), 0u);
    const auto soap = gw.soapReceived();
    ASSERT_EQ(soap.size(), 3u);
    for (const auto& s : soap) {
        const auto port = static_cast<uint16_t>(std::stoi(s.args.at("NewExternalPort")));
        EXPECT_NE(std::find(std::begin(set), std::end(set), port), std::end(set)) << port;
    }
    EXPECT_NE(std::find(std::begin(set), std::end(set), external), std::end(set));
}

TEST_F(UpnpLoopbackTest, WithoutAnIgdEveryRequestOnTheGatewayUsesNatPmp) {
    IgdOptions o;
    o.ssdp_answers = false;
    // Differs from every port requested below, so a result of 40000 can only have come from the
    // gateway's answer.
    o.natpmp_mapped_port = 40000;
    auto& gw = start(o);
    nsgm_upnp_record* a = record();
    nsgm_upnp_record* b = record();
    uint16_t external = 0;
    uint32_t by_natpmp = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping_with_opt(a, 15050, &external, &by_natpmp), 0u);
    EXPECT_EQ(external, 40000);  // the gateway's choice is reported
    EXPECT_EQ(by_natpmp, 1u);
    // An unanswered search is sent three times before discovery counts as failed.
    EXPECT_EQ(gw.ssdpReceived().size(), 3u);
    // The failed discovery is remembered for the record and for others behind the same gateway.
    ASSERT_EQ(nsgm_upnp_add_port_mapping(a, 15051, &external), 0u);
    ASSERT_EQ(nsgm_upnp_add_port_mapping(b, 15052, &external), 0u);
    EXPECT_EQ(gw.ssdpReceived().size(), 3u);
    EXPECT_EQ(gw.descriptionFetches(), 0u);
    // Record a already holds 15050 and 15051; these six bring it to eight, and the next request
    // hits the limit. The mapping of 15052 belongs to b and does not count towards a.
    for (uint16_t i = 2; i < 8; ++i) {
        ASSERT_EQ(nsgm_upnp_add_port_mapping(a, static_cast<uint16_t>(15050 + i), &external), 0u);
    }
    EXPECT_EQ(nsgm_upnp_add_port_mapping(a, 15060, &external), NSGM_UPNP_ERR_LIMIT);

    // Taken after the refused request, so the eight entries that follow are exactly the deletes
    // for a, and pmp[before] is the first of them.
    const size_t before = gw.natPmpReceived().size();
    ASSERT_EQ(nsgm_upnp_release(a), 0u);
    const auto pmp = gw.natPmpReceived();
    ASSERT_EQ(pmp.size(), before + 8);
    EXPECT_EQ(pmp[before].bytes, natpmp(15050, 40000, 0));  // deleted with the port the gateway gave
    EXPECT_TRUE(gw.soapReceived().empty());
}

// Binds 127.0.0.1:<port> like another program; ok is false when something holds it already.
struct HeldLoopbackPort {
    // If the socket cannot be created, fd is -1 and bind fails too, so ok covers both cases.
    explicit HeldLoopbackPort(uint16_t port) : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = ip("127.0.0.1");
        ok = bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0;
    }
    ~HeldLoopbackPort() { close(fd); }
    int fd;
    bool ok = false;
};

TEST_F(UpnpLoopbackTest, SearchGoesFromPort1900ElseFromAnyPort) {
    auto& gw = start();
    bool free_1900 = false;
    {
        // The probe lives in its own block because its destructor must give port 1900 back before
        // the module tries to bind it.
        HeldLoopbackPort probe(1900);
        free_1900 = probe.ok;
    }
    uint16_t external = 0;
    // When another program holds 1900, this half cannot be tested and is skipped; the fallback
    // below is still checked.
    if (free_1900) {
        ASSERT_EQ(nsgm_upnp_add_port_mapping(record(), 15100, &external), 0u);
        ASSERT_EQ(gw.ssdpSourcePorts().size(), 1u);
        EXPECT_EQ(gw.ssdpSourcePorts()[0], 1900);
        // Drops the gateway already found. With it still listed, the next record could map without
        // a search, and there would be no new source port to look at.
        ASSERT_EQ(nsgm_upnp_release_all(), 0u);
    }
    HeldLoopbackPort taken(1900);
    // Port 1900 has to be occupied from here on, by this socket or by whoever held it during the
    // probe. The assertion fails only if the probe found it free and it can no longer be taken.
    ASSERT_TRUE(taken.ok || !free_1900);
    ASSERT_EQ(nsgm_upnp_add_port_mapping(record(), 15101, &external), 0u);
    const auto ports = gw.ssdpSourcePorts();
    ASSERT_FALSE(ports.empty());
    // The last entry belongs to the latest search; earlier ones may rightly show 1900.
    EXPECT_NE(ports.back(), 1900);
    EXPECT_NE(ports.back(), 0);
}

// A member on a loopback address (a local room) never searches the real network: without the seam the
// search is not sent, and the mapping goes to the (seamed) gateway's NAT-PMP.
TEST_F(UpnpLoopbackTest, WithoutTheSsdpSeamALoopbackMemberDoesNotSearch) {
    IgdOptions o;
    auto& gw = start(o);
    nsgm_md_upnp_set_ssdp_destination(0, 0);
    char buffer[512];
    // The search is first called directly, where 0 means nothing was found, and then reached
    // through a whole mapping request below.
    EXPECT_EQ(nsgm_md_upnp_find_gateway(ip("127.0.0.1"), 0, nsgm_upnp_search_text(),
                                        nsgm_upnp_get_device_description_url, buffer, sizeof buffer),
              0);
    uint16_t external = 0;
    uint32_t by_natpmp = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping_with_opt(record(), 15105, &external, &by_natpmp), 0u);
    EXPECT_EQ(by_natpmp, 1u);
    EXPECT_TRUE(gw.ssdpReceived().empty());
}

TEST_F(UpnpLoopbackTest, AnUnlistedRecordIsFreedWithoutTraffic) {
    auto& gw = start();
    nsgm_upnp_record* r = record();
    ASSERT_EQ(nsgm_upnp_release(r), 0u);
    EXPECT_TRUE(gw.ssdpReceived().empty());
    EXPECT_TRUE(gw.natPmpReceived().empty());
    EXPECT_TRUE(gw.soapReceived().empty());
    EXPECT_EQ(nsgm_upnp_release(nullptr), 0xFAEE0001u);
}

TEST_F(UpnpLoopbackTest, SetupRefusesWhatIsNotIpv4) {
    netc_addr v6{};
    v6.family = NETC_AF_INET6;
    v6.addr[15] = 1;
    nsgm_upnp_record* r = nullptr;
    EXPECT_EQ(nsgm_upnp_setup(&v6, &r), 0xFAEE0001u);
    EXPECT_EQ(nsgm_upnp_setup(nullptr, &r), 0xFAEE0001u);
    // Neither refused call may hand out a record, so the pointer keeps its initial null.
    EXPECT_EQ(r, nullptr);
    uint16_t external = 0;
    EXPECT_EQ(nsgm_upnp_add_port_mapping(nullptr, 1, &external), 0xFAEE0001u);
}

// NAT-PMP exchanges alone, one stand-in behaviour each.
TEST_F(UpnpLoopbackTest, NatPmpAnswerTable) {
    struct Case {
        const char* name;
        IgdOptions options;
        uint32_t expected;
        size_t requests;
    };
    std::vector<Case> cases;
    {
        Case c{"error result", {}, 0xFFFFFFFFu, 1};
        c.options.natpmp_result = 2;
        cases.push_back(c);
    }
    {
        Case c{"short answer", {}, 0xFFFFFFFFu, 1};
        c.options.natpmp_short_answer = true;
        cases.push_back(c);
    }
    {
        // A reply from the wrong address ends the request with an error after one packet; it is
        // not skipped in favour of a further wait or round.
        Case c{"another sender", {}, 0xFFFFFFFFu, 1};
        c.options.natpmp_answer_from = "127.0.0.2";
        cases.push_back(c);
    }
    {
        // Silence is the one case here that is repeated. It also has its own result, the
        // empty-ring code, unlike the answers that arrive and are rejected.
        Case c{"no answer: three rounds", {}, NETC_ERR_RING_EMPTY, 3};
        c.options.natpmp_silent = true;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        IgdOptions o = c.options;
        o.ssdp_answers = false;
        auto& gw = start(o);
        nsgm_upnp_record* r = record();
        uint16_t external = 0;
        EXPECT_EQ(nat_pmp_request(r, 15070, &external, 36000), c.expected) << c.name;
        EXPECT_EQ(gw.natPmpReceived().size(), c.requests) << c.name;
        // A failed request must leave the record without a NAT-PMP slot.
        EXPECT_EQ(r->natpmp_slot, 0xFFFFFFFFu) << c.name;
        ASSERT_EQ(nsgm_upnp_release(r), 0u);
    }
    // A delete is a single round.
    IgdOptions silent;
    silent.natpmp_silent = true;
    auto& gw = start(silent);
    nsgm_upnp_record* r = record();
    // For a delete this value is input: 30000 goes out as the external port in the request checked
    // below.
    uint16_t external = 30000;
    EXPECT_EQ(nat_pmp_request(r, 15070, &external, 0), NETC_ERR_RING_EMPTY);
    ASSERT_EQ(gw.natPmpReceived().size(), 1u);
    EXPECT_EQ(gw.natPmpReceived()[0].bytes, natpmp(15070, 30000, 0));
    // The external port is required even for a delete, so a null pointer is refused as a bad
    // argument.
    EXPECT_EQ(nat_pmp_request(r, 15070, nullptr, 0), 0xFAEE0001u);
    ASSERT_EQ(nsgm_upnp_release(r), 0u);
}

// Holds UDP ports on the wildcard address the way another program would.
struct HeldPort {
    // sin_addr stays zero, the wildcard address, so the port is taken on every local IPv4 address,
    // unlike with HeldLoopbackPort.
    explicit HeldPort(uint16_t port) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        ok = bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0;
    }
    ~HeldPort() { close(fd); }
    int fd = -1;
    bool ok = false;
};

TEST_F(UpnpLoopbackTest, NatPmpLocalPortsInOrderAndAllTaken) {
    IgdOptions o;
    o.ssdp_answers = false;
    auto& gw = start(o);
    nsgm_upnp_record* r = record();
    // Held by pointer because the destructor closes the descriptor: copying a HeldPort while the
    // vector grows would release the port with the old element.
    std::vector<std::unique_ptr<HeldPort>> held;
    // The local ports in the order they are tried, each 256 above the one before: 20675, 20931,
    // 21187, 21443.
    const uint16_t ports[] = {20675, 20931, 21187, 21443};
    for (size_t i = 0; i < 4; ++i) {
        uint16_t external = 0;
        ASSERT_EQ(nat_pmp_request(r, 15080, &external, 36000), 0u);
        const auto pmp = gw.natPmpReceived();
        ASSERT_EQ(pmp.size(), i + 1);
        EXPECT_EQ(pmp.back().source_port, ports[i]);
        // Taken only after the request has used it, which pushes the next round to the following
        // port. The bind also shows that the request gave its local port back.
        held.push_back(std::make_unique<HeldPort>(ports[i]));
        ASSERT_TRUE(held.back()->ok);
    }
    uint16_t external = 0;
    // With all four ports held the call fails with its own code, and the count still at 4 shows
    // that nothing was sent.
    EXPECT_EQ(nat_pmp_request(r, 15080, &external, 36000), 0xFAEE0002u);
    EXPECT_EQ(gw.natPmpReceived().size(), 4u);
    ASSERT_EQ(nsgm_upnp_release(r), 0u);
}

// Mend: the worker and the environment checker may map at the same moment; the module's shared list,
// HTTP context and buffer are taken by one caller at a time.
TEST_F(UpnpLoopbackTest, TwoThreadsMapAtOnce) {
    auto& gw = start();
    nsgm_upnp_record* a = record();
    nsgm_upnp_record* b = record();
    // Both results start as failures, so a call that did not report success cannot pass unnoticed.
    uint32_t result_a = 1;
    uint32_t result_b = 1;
    uint16_t external_a = 0;
    uint16_t external_b = 0;
    std::thread first([&] { result_a = nsgm_upnp_add_port_mapping(a, 15090, &external_a); });
    std::thread second([&] { result_b = nsgm_upnp_add_port_mapping(b, 15091, &external_b); });
    // The joins come before any check: the threads write these locals by reference, and reading
    // them earlier would be a data race.
    first.join();
    second.join();
    EXPECT_EQ(result_a, 0u);
    EXPECT_EQ(result_b, 0u);
    EXPECT_EQ(external_a, 15090);
    EXPECT_EQ(external_b, 15091);
    // Whichever thread comes second must find the gateway the first one discovered, so a second
    // search would mean the calls overlapped.
    EXPECT_EQ(gw.ssdpReceived().size(), 1u);
    auto maps = gw.upnpMappings();
    // Either thread may have mapped first, so the list is sorted before it is compared.
    std::sort(maps.begin(), maps.end());
    EXPECT_EQ(maps, (std::vector<uint16_t>{15090, 15091}));
    // Release is run from two threads as well, since it changes the same shared list as mapping.
    std::thread release_a([&] { (void)nsgm_upnp_release(a); });
    std::thread release_b([&] { (void)nsgm_upnp_release(b); });
    release_a.join();
    release_b.join();
    EXPECT_TRUE(gw.upnpMappings().empty());
}

}  // namespace
}  // namespace nsgm_upnp_test
