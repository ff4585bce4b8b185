// The port-mapping client's texts and datagrams: SSDP search and answers, the device description and
// control-URL resolution, SOAP bodies, the port set, NAT-PMP, and the route choice of the gateway lookup.

#include <nsgm_md.h>
#include <nsgm_upnp_text.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Parses a copy of `answer`; returns the URL left at the start of the buffer, or "" when refused.
std::string parse(uint32_t gateway, const std::string& answer) {
    std::vector<char> buffer(answer.begin(), answer.end());
    buffer.push_back('\0');
    if (nsgm_upnp_parse_ssdp_answer(gateway, buffer.data(), answer.size()) != 1) {
        return "";
    }
    return buffer.data();
}

const std::string kIgd = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";

TEST(SsdpTextTest, SearchIsByteExact) {
    EXPECT_EQ(
        std::string(nsgm_upnp_search_text()),
        "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\n"
        "ST:urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nMan:\"ssdp:discover\"\r\nMX:3\r\n\r\n");
}

TEST(SsdpTextTest, AnswerTable) {
    const uint32_t gw = ip("192.168.1.1");
    const std::string loc = "LOCATION: http://192.168.1.1:5000/rootDesc.xml\r\n";
    struct Case {
        const char* name;
        uint32_t gateway;
        std::string answer;
        std::string url;  // "" refused
    };
    const std::vector<Case> cases = {
        {"plain", gw, "HTTP/1.1 200 OK\r\nST: " + kIgd + "\r\n" + loc + "\r\n",
         "http://192.168.1.1:5000/rootDesc.xml"},
        {"lower case, names in any case, bare LF", gw,
         "http/1.1 200 ok\nsT:" + kIgd + "\nLoCaTiOn:   http://192.168.1.1:5000/d.xml  \n\n",
         "http://192.168.1.1:5000/d.xml"},
        {"status without reason", gw, "HTTP/1.1 200\r\n" + loc + "\r\n",
         "http://192.168.1.1:5000/rootDesc.xml"},
        {"host name without expected gateway", 0,
         "HTTP/1.1 200 OK\r\nLOCATION: http://router.home/d.xml\r\n\r\n", "http://router.home/d.xml"},
        {"root device", gw, "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n" + loc + "\r\n", ""},
        {"two locations", gw, "HTTP/1.1 200 OK\r\n" + loc + loc + "\r\n", ""},
        {"host name while a gateway is expected", gw,
         "HTTP/1.1 200 OK\r\nLOCATION: http://router.home:5000/d.xml\r\n\r\n", ""},
        {"another gateway", gw, "HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.2:5000/d.xml\r\n\r\n", ""},
        {"200OK", gw, "HTTP/1.1 200OK\r\n" + loc + "\r\n", ""},
        {"404", gw, "HTTP/1.1 404 Not Found\r\n" + loc + "\r\n", ""},
        {"HTTP/1.0", gw, "HTTP/1.0 200 OK\r\n" + loc + "\r\n", ""},
        {"line without colon", gw, "HTTP/1.1 200 OK\r\n" + loc + "garbage\r\n\r\n", ""},
        {"no empty line", gw, "HTTP/1.1 200 OK\r\n" + loc, ""},
        {"no location", gw, "HTTP/1.1 200 OK\r\nST: " + kIgd + "\r\n\r\n", ""},
        {"location not http", gw, "HTTP/1.1 200 OK\r\nLOCATION: ftp://192.168.1.1/d.xml\r\n\r\n", ""},
        {"empty", gw, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.gateway, c.answer), c.url) << c.name;
    }
}

std::string service(const std::string& type, const std::string& control) {
    return "<service><serviceType>" + type + "</serviceType><controlURL>" + control +
           "</controlURL></service>";
}

const std::string kIp = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string kPpp = "urn:schemas-upnp-org:service:WANPPPConnection:1";

TEST(DescriptionTest, FirstMatchingBlockWinsAndOthersAreSkipped) {
    const std::string doc = "<root><serviceList>" +
                            service("urn:schemas-upnp-org:service:Layer3Forwarding:1", "/l3f") +
                            service(kPpp, "/ppp") + service(kIp, "/ip") + "</serviceList></root>";
    const char* type = nullptr;
    std::string url;
    ASSERT_TRUE(nsgm_upnp_find_control_url(doc, "http://10.0.0.1:5000/desc.xml", &type, &url));
    EXPECT_EQ(std::string(type), kPpp);
    EXPECT_EQ(url, "http://10.0.0.1:5000/ppp");
}

TEST(DescriptionTest, UrlBaseTrimmedControlUrlAndMisses) {
    const char* type = nullptr;
    std::string url;
    const std::string with_base =
        "<root><URLBase> http://10.0.0.9:80/base/ </URLBase>" + service(kIp, "\r\n  ctl/ip \t") + "</root>";
    ASSERT_TRUE(nsgm_upnp_find_control_url(with_base, "http://10.0.0.1:5000/x/desc.xml", &type, &url));
    EXPECT_EQ(url, "http://10.0.0.9:80/base/ctl/ip");
    EXPECT_FALSE(nsgm_upnp_find_control_url("<root>" + service("urn:other", "/x") + "</root>", "http://a/",
                                            &type, &url));
    EXPECT_FALSE(nsgm_upnp_find_control_url(
        "<root><service><serviceType>" + kIp + "</serviceType></service></root>", "http://a/", &type, &url));
    EXPECT_FALSE(
        nsgm_upnp_find_control_url("<root>" + service(kIp, "ctl") + "</root>", "not a url", &type, &url));
    // A service type with white space around it is not one of the accepted texts.
    EXPECT_FALSE(nsgm_upnp_find_control_url("<root>" + service(" " + kIp, "/c") + "</root>", "http://a/",
                                            &type, &url));
}

TEST(DescriptionTest, ControlUrlResolutionTable) {
    struct Case {
        std::string base;
        std::string control;
        std::string expected;  // "" fails
    };
    const std::vector<Case> cases = {
        {"http://10.0.0.1:5000/a/b/desc.xml", "http://10.0.0.7:6000/abs", "http://10.0.0.7:6000/abs"},
        {"http://10.0.0.1:5000/a/b/desc.xml", "/ctl", "http://10.0.0.1:5000/ctl"},
        {"http://10.0.0.1:5000/a/b/desc.xml", "ctl", "http://10.0.0.1:5000/a/b/ctl"},
        {"http://10.0.0.1:5000/a/b/desc.xml?x=/y", "ctl", "http://10.0.0.1:5000/a/b/ctl"},
        {"http://10.0.0.1:5000", "ctl", "http://10.0.0.1:5000/ctl"},
        {"http://10.0.0.1:5000", "/ctl", "http://10.0.0.1:5000/ctl"},
        {"http://10.0.0.1/", "ctl", "http://10.0.0.1/ctl"},
        {"https://gw.example:8443/d/desc.xml", "c/1", "https://gw.example:8443/d/c/1"},
        {"nonsense", "ctl", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok = nsgm_upnp_resolve_url(c.base, c.control, &out);
        EXPECT_EQ(ok ? out : std::string(), c.expected) << c.base << " + " << c.control;
    }
}

TEST(DescriptionTest, ElementsAreFoundAsPlainText) {
    std::string_view content;
    size_t next = 0;
    const std::string doc = "<a>1</a><a>2</a>";
    ASSERT_TRUE(nsgm_upnp_find_element(doc, 0, "a", &content, &next));
    EXPECT_EQ(content, "1");
    ASSERT_TRUE(nsgm_upnp_find_element(doc, next, "a", &content, &next));
    EXPECT_EQ(content, "2");
    EXPECT_FALSE(nsgm_upnp_find_element(doc, next, "a", &content));
    EXPECT_FALSE(nsgm_upnp_find_element("<a>open", 0, "a", &content));
    EXPECT_FALSE(nsgm_upnp_find_element(doc, 0, std::string(60, 'n').c_str(), &content));
}

TEST(SoapTextTest, AddPortMappingBodyMatchesGolden) {
    std::ifstream file(NSGM_UPNP_GOLDEN_DIR "/add_port_mapping_body.xml", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream golden;
    golden << file.rdbuf();
    const nsgm_upnp_arg args[] = {
        {"NewRemoteHost", nullptr},
        {"NewExternalPort", "15010"},
        {"NewProtocol", "UDP"},
        {"NewInternalPort", "15010"},
        {"NewInternalClient", "127.0.0.1"},
        {"NewEnabled", "1"},
        {"NewPortMappingDescription", "VELTRANO"},
        {"NewLeaseDuration", "28800"},
    };
    char body[NSGM_UPNP_BUFFER_BYTES + 1];
    const int32_t length = nsgm_upnp_soap_body(body, sizeof body, kIp.c_str(), "AddPortMapping", args, 8);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(body, static_cast<size_t>(length)), golden.str());
}

TEST(SoapTextTest, HeaderLineAndLimits) {
    char line[200];
    ASSERT_GT(nsgm_upnp_soap_action_header(line, sizeof line, kIp.c_str(), "DeletePortMapping"), 0);
    EXPECT_EQ(std::string(line), "SOAPAction: \"" + kIp + "#DeletePortMapping\"");
    const std::string long_type(120, 't');
    EXPECT_EQ(nsgm_upnp_soap_action_header(line, sizeof line, long_type.c_str(), "AddPortMapping"), -1);
    const std::string big(NSGM_UPNP_BUFFER_BYTES, 'v');
    const nsgm_upnp_arg args[] = {{"NewExternalPort", big.c_str()}};
    char body[NSGM_UPNP_BUFFER_BYTES + 1];
    EXPECT_EQ(nsgm_upnp_soap_body(body, sizeof body, kIp.c_str(), "AddPortMapping", args, 1), -1);
}

TEST(PortSetTest, RestrictedNetworkSet) {
    uint8_t v6[16] = {0x24, 0x0B, 0, 0, 0, 0, 0x12, 0x34};
    uint16_t ports[NSGM_UPNP_PORT_SET_SIZE] = {};
    ASSERT_TRUE(nsgm_upnp_make_port_set(v6, ports));
    EXPECT_EQ(ports[0], 4384);
    EXPECT_EQ(ports[1], 4385);
    EXPECT_EQ(ports[15], 4399);
    EXPECT_EQ(ports[16], 8480);
    EXPECT_EQ(ports[NSGM_UPNP_PORT_SET_SIZE - 1], 61743);
    v6[1] = 0x0C;
    uint16_t untouched[NSGM_UPNP_PORT_SET_SIZE] = {};
    EXPECT_FALSE(nsgm_upnp_make_port_set(v6, untouched));
    EXPECT_EQ(untouched[0], 0);
}

TEST(NatPmpTextTest, RequestAndAnswer) {
    uint8_t request[NSGM_NATPMP_REQUEST_BYTES];
    nsgm_natpmp_build_request(request, 15010, 15010, 36000);
    EXPECT_EQ(std::vector<uint8_t>(request, request + 12),
              (std::vector<uint8_t>{0, 1, 0, 0, 0x3A, 0xA2, 0x3A, 0xA2, 0x00, 0x00, 0x8C, 0xA0}));
    nsgm_natpmp_build_request(request, 15010, 40000, 0);
    EXPECT_EQ(std::vector<uint8_t>(request, request + 12),
              (std::vector<uint8_t>{0, 1, 0, 0, 0x3A, 0xA2, 0x9C, 0x40, 0, 0, 0, 0}));

    const uint8_t good[16] = {0, 129, 0, 3, 0, 0, 1, 0, 0x3A, 0xA2, 0x9C, 0x40, 0, 0, 0x8C, 0xA0};
    nsgm_natpmp_answer a{};
    ASSERT_TRUE(nsgm_natpmp_parse_answer(good, 16, &a));
    EXPECT_EQ(a.result, 3);
    EXPECT_EQ(a.epoch, 256u);
    EXPECT_EQ(a.internal_port, 15010);
    EXPECT_EQ(a.external_port, 40000);
    EXPECT_EQ(a.lifetime, 36000u);
    EXPECT_FALSE(nsgm_natpmp_parse_answer(good, 15, &a));
    uint8_t bad[16];
    std::copy(good, good + 16, bad);
    bad[0] = 1;
    EXPECT_FALSE(nsgm_natpmp_parse_answer(bad, 16, &a));
    bad[0] = 0;
    bad[1] = 128;
    EXPECT_FALSE(nsgm_natpmp_parse_answer(bad, 16, &a));
}

TEST(GatewayRouteTest, ParserTable) {
    const std::string head =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Addresses as the kernel prints them: the hexadecimal of the network-order value in memory.
    auto hex = [](const char* text) {
        char out[9];
        snprintf(out, sizeof out, "%08X", ip(text));
        return std::string(out);
    };
    auto route = [&](const char* iface, const char* dest, const char* gw, const char* flags,
                     const char* mask) {
        return std::string(iface) + "\t" + hex(dest) + "\t" + hex(gw) + "\t" + flags + "\t0\t0\t0\t" +
               hex(mask) + "\t0\t0\t0\n";
    };
    struct Case {
        const char* name;
        std::string table;
        const char* iface;
        const char* dest;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"default route", head + route("eth0", "0.0.0.0", "10.0.1.1", "0003", "0.0.0.0"), "eth0", "8.8.8.8",
         "10.0.1.1"},
        {"more specific wins",
         head + route("eth0", "0.0.0.0", "10.0.1.1", "0003", "0.0.0.0") +
             route("eth0", "198.51.100.0", "10.0.1.254", "0003", "255.255.255.0"),
         "eth0", "198.51.100.7", "10.0.1.254"},
        {"specific route not covering",
         head + route("eth0", "0.0.0.0", "10.0.1.1", "0003", "0.0.0.0") +
             route("eth0", "198.51.100.0", "10.0.1.254", "0003", "255.255.255.0"),
         "eth0", "203.0.113.1", "10.0.1.1"},
        {"other interface", head + route("wlan0", "0.0.0.0", "192.168.1.1", "0003", "0.0.0.0"), "eth0",
         "8.8.8.8", "0.0.0.0"},
        {"down route", head + route("eth0", "0.0.0.0", "10.0.1.1", "0002", "0.0.0.0"), "eth0", "8.8.8.8",
         "0.0.0.0"},
        {"route without gateway", head + route("eth0", "10.0.1.0", "0.0.0.0", "0001", "255.255.255.0"),
         "eth0", "10.0.1.9", "0.0.0.0"},
        {"on-link beats nothing; gateway route still chosen",
         head + route("eth0", "10.0.1.0", "0.0.0.0", "0001", "255.255.255.0") +
             route("eth0", "0.0.0.0", "10.0.1.1", "0003", "0.0.0.0"),
         "eth0", "10.0.1.9", "10.0.1.1"},
        {"interface name prefix is not a match",
         head + route("eth0.5", "0.0.0.0", "10.0.5.1", "0003", "0.0.0.0"), "eth0", "8.8.8.8", "0.0.0.0"},
        {"malformed lines skipped",
         head + "garbage\n\neth0\tzz\n" + route("eth0", "0.0.0.0", "10.0.1.1", "0003", "0.0.0.0"), "eth0",
         "8.8.8.8", "10.0.1.1"},
        {"header only", head, "eth0", "8.8.8.8", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nsgm_md_route_pick_gateway(c.table.c_str(), c.iface, ip(c.dest)), ip(c.expected)) << c.name;
    }
}

}  // namespace
