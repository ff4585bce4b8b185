// The HTTP client end to end: against the scripted server (canned answers, recorded requests) and
// against Python's http.server as an independent real server.
#include "htc.h"
#include "htc_test_util.h"

#include "ScriptedHttpServer.h"
#include "TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program. PythonFileServer uses it to pass
// its own environment on to the child.
extern char** environ;

namespace {

using htc_test::NoDescriptorLeft;
using veltrano::test::ScriptedExchange;
using veltrano::test::ScriptedHttpServer;

// Builds a complete 200 answer with a matching length. Lines given in `extra` must bring their own
// line ends, since they are placed directly before Content-Length.
std::string ok(const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

ScriptedExchange plays(std::string answer) {
    ScriptedExchange exchange;
    exchange.answer = std::move(answer);
    return exchange;
}

// A set-up context, cleaned at the end.
class Client {
public:
    // make_unique value-initialises the context before the setup sees it. That matters because
    // htc_SetupContext answers -4 for a context that is already set up. Options may be null, which
    // selects the defaults.
    explicit Client(const htc_options* options = nullptr) : m_context(std::make_unique<htc_context>()) {
        EXPECT_EQ(htc_SetupContext(m_context.get(), options), 0);
    }
    // Expects the context to be still set up, so a test that uses this class must not clean it
    // itself: a second clean gives -3.
    ~Client() { EXPECT_EQ(htc_CleanContext(m_context.get()), 0); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    htc_context* get() { return m_context.get(); }

    // Reads the body in pieces of `piece` bytes until a result of 0 or less, which lands in *end.
    std::string readBody(int32_t piece, int32_t* end, std::vector<int32_t>* results = nullptr) {
        std::string body;
        std::vector<char> buffer(static_cast<size_t>(piece));
        // The guard turns a client that never reports an end into a failed comparison instead of a
        // hang. In that case *end becomes 1, a value the loop itself cannot produce because it
        // stops on 0 or less.
        for (int guard = 0; guard < 100000; ++guard) {
            const int32_t got = htc_RecvResponse(get(), buffer.data(), piece);
            if (results != nullptr) {
                // The final 0 or error code is recorded too, so the expected lists end with it.
                results->push_back(got);
            }
            if (got <= 0) {
                *end = got;
                return body;
            }
            EXPECT_LE(got, piece);
            body.append(buffer.data(), static_cast<size_t>(got));
        }
        *end = 1;
        return body;
    }

    // Returns the whole line with its name and line break, or an empty string when the lookup
    // fails or finds nothing.
    std::string header(const char* name) {
        const char* line = nullptr;
        if (htc_GetHttpHeaderOne(get(), name, &line) != 0 || line == nullptr) {
            return "";
        }
        return line;
    }

private:
    std::unique_ptr<htc_context> m_context;
};

// Proxies are process-wide: every test that sets one clears both at the end.
class HtcClientTest : public NoDescriptorLeft {
protected:
    void TearDown() override {
        // Index 0 is the proxy for http and 1 the one for https; a null host clears the entry.
        // Without this a later test would connect to a proxy that no longer exists.
        htc_SetProxy(0, nullptr, 0);
        htc_SetProxy(1, nullptr, 0);
        NoDescriptorLeft::TearDown();
    }
};

// The request line and Host line of what the server received.
std::string firstTwoLines(const std::string& request) {
    // The search for the second line end starts two characters on, behind the first CRLF. The
    // result keeps the second CRLF, so a comparison also notices extra text at the end of the Host
    // line. A request with fewer than two line ends comes back whole and shows up in the failure
    // message.
    const size_t first = request.find("\r\n");
    const size_t second = first == std::string::npos ? first : request.find("\r\n", first + 2);
    return second == std::string::npos ? request : request.substr(0, second + 2);
}

/* ---------------------------------------------------------------- URL decoding */

struct UrlCase {
    // One URL with its expected parts. When the result is not 0 the remaining fields are not
    // looked at.
    const char* name;
    const char* text;
    int32_t result;
    uint16_t scheme;
    uint16_t port;
    const char* host;
    const char* path;          // path start to text end
    const char* last_segment;  // last segment start to path end
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

class HtcDecodeUrl : public NoDescriptorLeft, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(HtcDecodeUrl, GivesThePartsOrMinus20) {
    const UrlCase& c = GetParam();
    htc_url url{};
    // A scheme of 99 is not a decoder result, so it shows whether a refused URL left the output
    // alone.
    url.scheme = 99;
    ASSERT_EQ(htc_DecodeUrl(c.text, &url), c.result);
    if (c.result != 0) {
        EXPECT_EQ(url.scheme, 99) << "nothing written on failure";
        return;
    }
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.port, c.port);
    // The parts are pointer pairs into the given text, not separate strings, so the text has to
    // outlive the htc_url. The path runs to the end of the text, while the last segment stops at
    // path_end. For "/a?b#c" path_end points at '?' and the last segment is "a".
    EXPECT_EQ(std::string(url.host_start, url.host_end), c.host);
    EXPECT_EQ(std::string(url.path_start, url.text_end), c.path);
    EXPECT_EQ(std::string(url.last_segment_start, url.path_end), c.last_segment);
    EXPECT_TRUE(*url.path_end == '\0' || *url.path_end == '?' || *url.path_end == '#');
    EXPECT_EQ(*url.text_end, '\0');
}

// Ports are valid from 1 to 65535, and an absent one becomes 80 or 443 by scheme. The decoder
// keeps the case of the host and the brackets of an IPv6 literal. A slash behind '?' does not
// start a new segment, so "/a/b?x=/y#/z" ends in "b".
INSTANTIATE_TEST_SUITE_P(
    Table, HtcDecodeUrl,
    ::testing::Values(
        UrlCase{"UpperCaseHostPort80", "HTTP://Example.COM:80/a?b#c", 0, 1, 80, "Example.COM", "/a?b#c", "a"},
        UrlCase{"HttpsDefaultPortNoPath", "https://host", 0, 2, 443, "host", "", ""},
        UrlCase{"Ipv6KeepsBrackets", "http://[::1]:8080/x/y", 0, 1, 8080, "[::1]", "/x/y", "y"},
        UrlCase{"DirectoryPath", "http://h/a/b/", 0, 1, 80, "h", "/a/b/", ""},
        UrlCase{"SlashInQueryIsNoSegment", "http://h/a/b?x=/y#/z", 0, 1, 80, "h", "/a/b?x=/y#/z", "b"},
        UrlCase{"Port65535", "http://a-b.c_d:65535", 0, 1, 65535, "a-b.c_d", "", ""},
        UrlCase{"Port0", "http://h:0/", -20, 0, 0, "", "", ""},
        UrlCase{"Port65536", "http://h:65536/", -20, 0, 0, "", "", ""},
        UrlCase{"EmptyPort", "http://h:/", -20, 0, 0, "", "", ""},
        UrlCase{"PortWithLetters", "http://h:80x/", -20, 0, 0, "", "", ""},
        UrlCase{"EmptyHost", "http:///x", -20, 0, 0, "", "", ""},
        UrlCase{"EmptyBrackets", "http://[]/", -20, 0, 0, "", "", ""},
        UrlCase{"UnclosedBracket", "http://[::1/", -20, 0, 0, "", "", ""},
        UrlCase{"FtpScheme", "ftp://h/", -20, 0, 0, "", "", ""},
        UrlCase{"OneSlash", "http:/h/", -20, 0, 0, "", "", ""},
        UrlCase{"QueryRightAfterHost", "http://h?x", -20, 0, 0, "", "", ""},
        UrlCase{"SpaceInHost", "http://ho st/", -20, 0, 0, "", "", ""}),
    [](const ::testing::TestParamInfo<UrlCase>& case_info) { return std::string(case_info.param.name); });

/* ---------------------------------------------------------------- request bytes */

struct TargetCase {
    const char* name;
    std::string url;       // "@" stands for the server's address and port
    std::string expected;  // request line and Host line; "@" as above
    bool ipv6 = false;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

std::string substitute(std::string text, const std::string& value) {
    // The search goes on behind the inserted value, so an '@' inside that value would not be
    // replaced again and the loop ends.
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + value.size())) {
        text.replace(at, 1, value);
    }
    return text;
}

class HtcTarget : public HtcClientTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(HtcTarget, SendsTheTargetAndHostLine) {
    const TargetCase& c = GetParam();
    if (c.ipv6 && !htc_test::hasIpv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    ScriptedHttpServer server({plays(ok(""))},
                              c.ipv6 ? ScriptedHttpServer::Family::kIPv6 : ScriptedHttpServer::Family::kIPv4);
    // The same text goes into the URL and into the expected Host line. For IPv6 the server's host
    // therefore has to come with its brackets, or the port could not be told from the address.
    const std::string authority = server.host() + ":" + std::to_string(server.port());
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), substitute(c.url, authority).c_str(), nullptr, nullptr), 0);
    // The wait is an ASSERT because the next line indexes the list of requests; if none arrived
    // the test must stop here.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(firstTwoLines(server.requests()[0]), substitute(c.expected, authority));
}

// The part of the URL behind the authority is sent unchanged, with fragment and doubled slashes.
// Only a missing path is replaced, by "/".
INSTANTIATE_TEST_SUITE_P(
    Direct, HtcTarget,
    ::testing::Values(
        TargetCase{"QueryAndFragmentKept", "http://@/a?b#c", "GET /a?b#c HTTP/1.1\r\nHost: @\r\n"},
        TargetCase{"NoPathSendsSlash", "http://@", "GET / HTTP/1.1\r\nHost: @\r\n"},
        TargetCase{"Ipv6LiteralKeepsBrackets", "http://@/x", "GET /x HTTP/1.1\r\nHost: @\r\n", true},
        TargetCase{"SuffixlessPathWithSlashes", "http://@/a//b/", "GET /a//b/ HTTP/1.1\r\nHost: @\r\n"}),
    [](const ::testing::TestParamInfo<TargetCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(HtcClientTest, LocalhostIsResolvedAndWrittenLowerCase) {
    ScriptedHttpServer server({plays(ok(""))});
    Client client;
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(htc_SendRequestUrl(client.get(), ("http://LocalHost:" + port + "/").c_str(), nullptr, nullptr),
              0);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(firstTwoLines(server.requests()[0]), "GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\n");
}

struct ProxyTargetCase {
    const char* name;
    const char* url;
    const char* expected;
};

void PrintTo(const ProxyTargetCase& c, std::ostream* os) {
    *os << c.name;
}

class HtcProxyTarget : public HtcClientTest, public ::testing::WithParamInterface<ProxyTargetCase> {};

// Through an HTTP proxy the names need not resolve: only the proxy (the scripted server) is reached.
TEST_P(HtcProxyTarget, SendsTheAbsoluteUrlAndTheHostLine) {
    const ProxyTargetCase& c = GetParam();
    ScriptedHttpServer proxy({plays(ok(""))});
    // The names in the table are never looked up, because the client connects to this proxy and
    // leaves the target to it.
    ASSERT_EQ(htc_SetProxy(0, "127.0.0.1", proxy.port()), 0);
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), c.url, nullptr, nullptr), 0);
    ASSERT_TRUE(proxy.waitForRequests(1));
    EXPECT_EQ(firstTwoLines(proxy.requests()[0]), c.expected);
}

// The request line repeats the URL as written, with its capitals and the explicit port 80. The
// Host line is built from the decoded parts instead: lower case, and with the port only if it is
// not the default, so 80 disappears and 8080 stays.
INSTANTIATE_TEST_SUITE_P(
    ViaProxy, HtcProxyTarget,
    ::testing::Values(ProxyTargetCase{"DefaultPortLeftOutOfHost", "http://Example.COM:80/a?b#c",
                                      "GET http://Example.COM:80/a?b#c HTTP/1.1\r\nHost: example.com\r\n"},
                      ProxyTargetCase{"OtherPortInHost", "http://Example.COM:8080/a",
                                      "GET http://Example.COM:8080/a HTTP/1.1\r\nHost: example.com:8080\r\n"},
                      ProxyTargetCase{"EmptyPathGetsSlash", "http://example.com",
                                      "GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n"}),
    [](const ::testing::TestParamInfo<ProxyTargetCase>& case_info) {
        return std::string(case_info.param.name);
    });

// Proxy exemption callback: true means that this target is reached directly. The host is compared
// as exact text, so "localhost" would not be exempt.
bool exemptLoopback(uint16_t scheme, const char* host) {
    return scheme == HTC_SCHEME_HTTP && std::string(host) == "127.0.0.1";
}

TEST_F(HtcClientTest, ProxyExemptionConnectsDirectly) {
    ScriptedHttpServer proxy;  // plays nothing: must not be reached
    ScriptedHttpServer server({plays(ok("direct"))});
    ASSERT_EQ(htc_SetProxy(0, "127.0.0.1", proxy.port()), 0);
    htc_options options{};
    options.proxy_exempt = exemptLoopback;
    Client client(&options);
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/d").c_str(), nullptr, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(1));
    // The first 17 characters are the complete request line with its CRLF. It has only the path,
    // which shows that the request was written for a direct connection and not for a proxy.
    EXPECT_EQ(server.requests()[0].substr(0, 17), "GET /d HTTP/1.1\r\n");
    EXPECT_EQ(proxy.connections(), 0u);
}

// State of the supplier callbacks below. It is shared by the whole process, so a test clears the
// list of operations before the request whose calls it wants to compare.
int32_t g_supplier_pieces_left = 0;
std::vector<int32_t> g_supplier_operations;

// Supplies "abc" then "de", then the end.
int32_t twoPieces(int32_t operation, void* /*arg*/, void* buffer, int32_t size) {
    g_supplier_operations.push_back(operation);
    // Opening refills the count, so the same supplier can serve several requests one after the
    // other.
    if (operation == HTC_SUPPLIER_OPEN) {
        g_supplier_pieces_left = 2;
        return 0;
    }
    // Closing ends up here too. For a fill, returning 0 means that the body is complete.
    if (operation != HTC_SUPPLIER_FILL || g_supplier_pieces_left == 0) {
        return 0;
    }
    // The count is compared before it is lowered: 2 gives "abc" and leaves 1, 1 gives "de" and
    // leaves 0, and the fill after that reports the end.
    const char* piece = g_supplier_pieces_left-- == 2 ? "abc" : "de";
    const auto length = static_cast<int32_t>(std::strlen(piece));
    EXPECT_GE(size, length);
    std::memcpy(buffer, piece, static_cast<size_t>(length));
    return length;
}

// Ends the body at the first fill, for an empty body and for requests that must fail before a
// supplier is needed.
int32_t nothingToSupply(int32_t operation, void* /*arg*/, void* /*buffer*/, int32_t /*size*/) {
    g_supplier_operations.push_back(operation);
    return 0;
}

TEST_F(HtcClientTest, RequestBytesComeInTheirOrder) {
    // The first answer asks for credentials, so the second request carries every kind of line.
    ScriptedHttpServer server(
        {plays("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"), plays(ok(""))});
    htc_options options{};
    options.user_agent = "htc-test/1";
    Client client(&options);
    // One entry may hold several lines, separated by a bare line feed, and may or may not end with
    // a line break. In the request the three lines must all end in exactly one CRLF.
    const char* const extra[] = {"X-One: 1\nX-Two: 2", "X-Three: 3\r\n", nullptr};
    char body[] = "hello";
    htc_request request{};
    request.method = HTC_METHOD_POST;
    request.url = server.url("/p").c_str();
    const std::string url = server.url("/p");
    request.url = url.c_str();
    request.extra_headers = extra;
    request.body = body;
    request.body_length = 5;
    const htc_credentials credentials{"user", "pass"};
    // The 99 must be replaced by the length of the last answer, which is 0.
    int32_t length = 99;
    ASSERT_EQ(htc_SendRequestInfo(client.get(), &request, &credentials, &length), 0);
    EXPECT_EQ(length, 0);
    ASSERT_TRUE(server.waitForRequests(2));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    // The fixed order behind the Host line. The second request repeats it with the Authorization
    // line inserted directly after Host, and it sends the body again. dXNlcjpwYXNz is the Base64
    // form of "user:pass".
    const std::string tail =
        "User-Agent: htc-test/1\r\nX-One: 1\r\nX-Two: 2\r\nX-Three: 3\r\nContent-Length: 5\r\n"
        "Accept-Encoding: \r\nConnection: close\r\n\r\nhello";
    EXPECT_EQ(server.requests()[0], "POST /p HTTP/1.1\r\n" + host + tail);
    EXPECT_EQ(server.requests()[1],
              "POST /p HTTP/1.1\r\n" + host + "Authorization: Basic dXNlcjpwYXNz\r\n" + tail);
}

TEST_F(HtcClientTest, SupplierBodyOfUnknownLengthIsSentInChunks) {
    ScriptedHttpServer server({plays(ok("")), plays(ok(""))});
    Client client;
    const std::string url = server.url("/c");
    char buffer[8];
    htc_request request{};
    request.method = HTC_METHOD_POST;
    request.url = url.c_str();
    request.body = buffer;
    // A length of -1 means unknown and makes the client use chunks. The body pointer is then not
    // the data itself but the buffer that the supplier fills.
    request.body_length = -1;
    request.supplier = twoPieces;
    request.supplier_buffer_size = sizeof(buffer);
    g_supplier_operations.clear();
    ASSERT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), 0);
    // One open, a fill for "abc", a fill for "de", a fill that returns 0, and one close.
    EXPECT_EQ(g_supplier_operations, (std::vector<int32_t>{0, 1, 1, 1, 2}));
    request.supplier = nothingToSupply;
    ASSERT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(2));
    const std::string header_end =
        "Transfer-Encoding: chunked\r\nAccept-Encoding: \r\nConnection: close\r\n\r\n";
    const std::string first = server.requests()[0];
    ASSERT_NE(first.find(header_end), std::string::npos) << first;
    // What one fill returned becomes one chunk, with its size in front, and the chunk of size 0
    // ends the body.
    EXPECT_EQ(first.substr(first.find(header_end) + header_end.size()), "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    const std::string second = server.requests()[1];
    EXPECT_EQ(second.substr(second.find(header_end) + header_end.size()), "0\r\n\r\n");
}

TEST_F(HtcClientTest, SupplierTotalOtherThanTheLengthGivesMinus6AndClosesIt) {
    ScriptedHttpServer server({plays(ok("")), plays(ok("")), plays(ok(""))});
    Client client;
    const std::string url = server.url("/c");
    char buffer[8];
    htc_request request{};
    request.method = HTC_METHOD_POST;
    request.url = url.c_str();
    request.body = buffer;
    request.supplier = twoPieces;
    request.supplier_buffer_size = sizeof(buffer);
    // The supplier delivers 5 bytes in total, so 4 is too short an announcement and 9 too long.
    // Both have to fail, since the server would otherwise read a body that does not match its
    // Content-Length.
    for (const int32_t announced : {4, 9}) {
        request.body_length = announced;
        g_supplier_operations.clear();
        EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), -6) << announced;
        EXPECT_EQ(g_supplier_operations.back(), HTC_SUPPLIER_CLOSE) << "closed after the error too";
    }
    request.body_length = 5;
    EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), 0) << "the matching total";
    ASSERT_TRUE(server.waitForRequests(3));
    const std::string sent = server.requests()[2];
    // Nine characters are the blank line's two CRLFs and the five body bytes. With a known length
    // the pieces are sent bare, without chunk sizes between them.
    EXPECT_EQ(sent.substr(sent.size() - 9), "\r\n\r\nabcde");
}

TEST_F(HtcClientTest, HttpsFailsAfterTheTcpConnection) {
    ScriptedHttpServer server({plays(ok(""))});
    Client client;
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    // The connection itself succeeds and the call fails afterwards with -1. The server still
    // counts this connection as a request, with empty text, which is what the checks below read.
    EXPECT_EQ(htc_SendRequestUrl(client.get(), url.c_str(), nullptr, nullptr), -1);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.connections(), 1u) << "the TCP connection was made";
    EXPECT_EQ(server.requests()[0], "") << "no plain-text request over it";
}

TEST_F(HtcClientTest, HttpsThroughAProxySendsConnectAndReadsItsAnswer) {
    // One answer per connection: the first opens the tunnel, the second refuses it. A refusal by
    // the proxy is reported as its negated status, -407.
    ScriptedHttpServer proxy({plays("HTTP/1.1 200 Connection established\r\nVia: x\r\n\r\n"),
                              plays("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")});
    ASSERT_EQ(htc_SetProxy(1, "LOCALHOST", proxy.port()), 0);
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), "https://Secure.Example:8443/x", nullptr, nullptr), -1)
        << "the tunnel stands, then TLS is missing";
    EXPECT_EQ(htc_SendRequestUrl(client.get(), "https://secure.example/x", nullptr, nullptr), -407);
    ASSERT_TRUE(proxy.waitForRequests(2));
    // CONNECT names the port in both lines even if it is the default 443, unlike the Host line of
    // a plain request, and the host is written in lower case.
    EXPECT_EQ(proxy.requests()[0],
              "CONNECT secure.example:8443 HTTP/1.1\r\nHost: secure.example:8443\r\n\r\n");
    EXPECT_EQ(proxy.requests()[1], "CONNECT secure.example:443 HTTP/1.1\r\nHost: secure.example:443\r\n\r\n");
}

/* ---------------------------------------------------------------- status lines */

struct StatusCase {
    // One raw server answer and the result of the send call. A row with result 0 must also carry
    // the body "ok", which the test reads back.
    const char* name;
    std::string answer;
    int32_t result;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

std::string manyLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        // Such a line takes 4 bytes, so 120 of them need only 480. That is far below the 2100
        // characters used to overflow the header area, so the -24 in that row comes from the
        // number of lines.
        lines += "a:\r\n";
    }
    return lines;
}

class HtcStatus : public HtcClientTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HtcStatus, GivesTheResult) {
    const StatusCase& c = GetParam();
    ScriptedHttpServer server({plays(c.answer)});
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/s").c_str(), nullptr, nullptr), c.result);
    if (c.result == 0) {
        int32_t end = 1;
        EXPECT_EQ(client.readBody(64, &end), "ok");
        EXPECT_EQ(end, 0);
    }
}

// The codes separate the kinds of failure. An unreadable status line or an unknown status gives
// -21, a redirect without a target -22, a header too large -24, and a connection closed too early
// -41. A known status that is no success is returned negated. The 300, 304 and 305 rows carry a
// Location and must still not be followed. A 100 answer is skipped and the next header read in its
// place.
INSTANTIATE_TEST_SUITE_P(
    Table, HtcStatus,
    ::testing::Values(
        StatusCase{"ContinueThenOk",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0},
        StatusCase{"NoReasonPhrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 0},
        StatusCase{"Http10BareLineFeeds", "HTTP/1.0 206 Partial\nContent-Length: 2\n\nok", 0},
        StatusCase{"Version20", "HTTP/2.0 200 OK\r\n\r\n", -21},
        StatusCase{"Version12", "HTTP/1.2 200 OK\r\n\r\n", -21},
        StatusCase{"FourDigits", "HTTP/1.1 2000 OK\r\n\r\n", -21},
        StatusCase{"TwoDigits", "HTTP/1.1 20 OK\r\n\r\n", -21},
        StatusCase{"Unused306", "HTTP/1.1 306 Switch\r\n\r\n", -21},
        StatusCase{"Unknown299", "HTTP/1.1 299 Odd\r\n\r\n", -21},
        StatusCase{"Unknown418", "HTTP/1.1 418 Teapot\r\n\r\n", -21},
        StatusCase{"NoSpaceAfterVersion", "HTTP/1.1200 OK\r\n\r\n", -21},
        StatusCase{"NotHttp", "ICY 200 OK\r\n\r\n", -21}, StatusCase{"EmptyHeader", "\r\n", -21},
        StatusCase{"LowerCaseNotFound", "http/1.0 404 Not Found\r\n\r\n", -404},
        StatusCase{"ServerError", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", -503},
        StatusCase{"MultipleChoices", "HTTP/1.1 300 Choose\r\nLocation: /y\r\n\r\n", -300},
        StatusCase{"NotModified", "HTTP/1.1 304 Same\r\nLocation: /y\r\n\r\n", -304},
        StatusCase{"UseProxy", "HTTP/1.1 305 Proxy\r\nLocation: /y\r\n\r\n", -305},
        StatusCase{"RedirectWithoutLocation", "HTTP/1.1 302 Found\r\n\r\n", -22},
        StatusCase{"ClosedBeforeAnything", "", -41},
        StatusCase{"ClosedInTheHeader", "HTTP/1.1 200 OK\r\nContent-Len", -41},
        StatusCase{"HeaderOverTheArea", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(2100, 'b') + "\r\n\r\n",
                   -24},
        StatusCase{"TooManyHeaderLines", "HTTP/1.1 200 OK\r\n" + manyLines(120) + "\r\n", -24}),
    [](const ::testing::TestParamInfo<StatusCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(HtcClientTest, HeaderLookupMatchesWholeNamesWithoutCaseAndKeepsFoldedLines) {
    ScriptedHttpServer server(
        {plays("HTTP/1.1 200 OK\r\nX-Folded: a\r\n\tb\r\nContent-Type: text/plain\r\n"
               "Content-Length: 2\r\n\r\nok")});
    Client client;
    const char* const* lines = nullptr;
    EXPECT_EQ(htc_GetHttpHeaderAll(client.get(), &lines), -4) << "no answer yet";
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(htc_GetHttpHeaderAll(client.get(), &lines), 0);
    ASSERT_NE(lines, nullptr);
    std::vector<std::string> all;
    // The list ends with a null pointer and begins with the status line. A folded header stays a
    // single entry, with the inner line break kept.
    for (const char* const* line = lines; *line != nullptr; ++line) {
        all.emplace_back(*line);
    }
    EXPECT_EQ(all, (std::vector<std::string>{"HTTP/1.1 200 OK\r\n", "X-Folded: a\r\n\tb\r\n",
                                             "Content-Type: text/plain\r\n", "Content-Length: 2\r\n"}));
    EXPECT_EQ(client.header("content-TYPE"), "Content-Type: text/plain\r\n");
    EXPECT_EQ(client.header("X-Folded"), "X-Folded: a\r\n\tb\r\n");
    EXPECT_EQ(client.header("Content"), "") << "a prefix of a name is no match";
    const char* line = "untouched";
    // A name with a colon or a space, or an empty one, is an argument error, which is different
    // from a valid name that is absent.
    EXPECT_EQ(htc_GetHttpHeaderOne(client.get(), "Bad:Name", &line), -2);
    EXPECT_EQ(htc_GetHttpHeaderOne(client.get(), "Bad Name", &line), -2);
    EXPECT_EQ(htc_GetHttpHeaderOne(client.get(), "", &line), -2);
    int32_t end = 1;
    // Looking up headers must not consume anything of the body that is still waiting.
    EXPECT_EQ(client.readBody(8, &end), "ok");
}

/* ---------------------------------------------------------------- redirects */

std::string redirect(int status, const std::string& location) {
    // The two blanks before and the one after the location are deliberate: the client has to trim
    // them before it resolves the URL.
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation:  " + location +
           " \r\nContent-Length: 0\r\n\r\n";
}

std::string requestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// The URL path requested first, the Location sent back, and the path that the second request must
// name.
struct RelativeCase {
    const char* name;
    const char* from;
    const char* location;
    const char* target;
};

void PrintTo(const RelativeCase& c, std::ostream* os) {
    *os << c.name;
}

class HtcRelativeRedirect : public HtcClientTest, public ::testing::WithParamInterface<RelativeCase> {};

TEST_P(HtcRelativeRedirect, LeadsToTheResolvedPathOnTheSameServer) {
    const RelativeCase& c = GetParam();
    ScriptedHttpServer server({plays(redirect(301, c.location)), plays(ok("ok"))});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url(c.from).c_str(), nullptr, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(requestLine(server.requests()[1]), std::string("GET ") + c.target + " HTTP/1.1");
}

// The location is appended to the directory of the first path and then cleaned up. For "/a/b/c"
// and "../x" the directory is "/a/b/", one step up gives "/a/", and the result is "/a/x". Dots
// inside a query stay as they are. "//z///y" is taken as a path on the same server, not as a host
// named z.
INSTANTIATE_TEST_SUITE_P(
    Table, HtcRelativeRedirect,
    ::testing::Values(RelativeCase{"UpOneDirectory", "/a/b/c", "../x", "/a/x"},
                      RelativeCase{"SameDirectoryWithQuery", "/a/b/c", "x?q=../1#f", "/a/b/x?q=../1#f"},
                      RelativeCase{"AbsolutePathCollapsesSlashes", "/a/b/c", "//z///y", "/z/y"},
                      RelativeCase{"NeverAboveTheRoot", "/a", "../../x", "/x"},
                      RelativeCase{"DotKeepsTheDirectory", "/a/b/", "./", "/a/b/"},
                      RelativeCase{"FromTheRoot", "/", "y/./z", "/y/z"}),
    [](const ::testing::TestParamInfo<RelativeCase>& case_info) {
        return std::string(case_info.param.name);
    });

// The request only stores the two pointers. The caller must keep the URL string and the body alive
// until the send returns, which is why the tests hold both in local variables.
htc_request postOf(const std::string& url, char* body, int32_t length) {
    htc_request request{};
    request.method = HTC_METHOD_POST;
    request.url = url.c_str();
    request.body = body;
    request.body_length = length;
    return request;
}

TEST_F(HtcClientTest, Found302TurnsAPostIntoAGetWithoutBody) {
    ScriptedHttpServer server({plays(redirect(302, "/next")), plays(ok("ok"))});
    Client client;
    const std::string url = server.url("/form");
    char body[] = "a=1";
    const htc_request request = postOf(url, body, 3);
    ASSERT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(requestLine(server.requests()[0]), "POST /form HTTP/1.1");
    const std::string second = server.requests()[1];
    EXPECT_EQ(requestLine(second), "GET /next HTTP/1.1");
    // A Content-Length left over from the POST would make the server wait for a body that does not
    // come.
    EXPECT_EQ(second.find("Content-Length"), std::string::npos);
    EXPECT_EQ(second.substr(second.size() - 4), "\r\n\r\n") << "no body";
}

TEST_F(HtcClientTest, Temporary307RefusesToRepeatAPostUnlessAllowed) {
    ScriptedHttpServer refusing({plays(redirect(307, "/again"))});
    {
        Client client;
        const std::string url = refusing.url("/form");
        char body[] = "a=1";
        const htc_request request = postOf(url, body, 3);
        EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), -307);
    }
    // The refusal happens on the client's side: it made no second connection.
    EXPECT_EQ(refusing.connections(), 1u);

    ScriptedHttpServer allowing({plays(redirect(307, "/again")), plays(ok("ok"))});
    htc_options options{};
    // This flag is the only difference from the refused case above, and with it the method, the
    // length and the body are repeated for the new target.
    options.flags = HTC_FLAG_REPOST_ON_307;
    Client client(&options);
    const std::string url = allowing.url("/form");
    char body[] = "a=1";
    const htc_request request = postOf(url, body, 3);
    ASSERT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), 0);
    ASSERT_TRUE(allowing.waitForRequests(2));
    const std::string second = allowing.requests()[1];
    EXPECT_EQ(requestLine(second), "POST /again HTTP/1.1");
    EXPECT_EQ(second.substr(second.size() - 3), "a=1");
    EXPECT_NE(second.find("Content-Length: 3\r\n"), std::string::npos);
}

TEST_F(HtcClientTest, RedirectsPastTheLimitGiveMinus25) {
    ScriptedHttpServer server({plays(redirect(302, "/1")), plays(redirect(302, "/2")),
                               plays(redirect(302, "/3")), plays(ok("ok"))});
    htc_options options{};
    // With a limit of 2 the client requests /0, /1 and /2. The answer to /2 is the third redirect,
    // so /3 is not requested and the fourth scripted answer stays unused.
    options.redirect_limit = 2;
    Client client(&options);
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/0").c_str(), nullptr, nullptr), -25);
    EXPECT_EQ(server.connections(), 3u) << "two redirects followed, the third refused";
}

TEST_F(HtcClientTest, AbsoluteRedirectReachesTheOtherServer) {
    // The target server is created first, because its port has to appear in the Location that the
    // other server sends.
    ScriptedHttpServer second({plays(ok("there"))});
    ScriptedHttpServer first({plays(redirect(303, second.url("/landed")))});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), first.url("/start").c_str(), nullptr, nullptr), 0);
    int32_t end = 1;
    EXPECT_EQ(client.readBody(64, &end), "there");
    ASSERT_TRUE(second.waitForRequests(1));
    EXPECT_EQ(firstTwoLines(second.requests()[0]),
              "GET /landed HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(second.port()) + "\r\n");
}

TEST_F(HtcClientTest, FoldedLocationEndsAtItsLineBreak) {
    // The indented line is a continuation of Location and so belongs to the same header entry. The
    // URL must still stop at the line break, or the rest would end up as an additional line in the
    // next request.
    ScriptedHttpServer server(
        {plays("HTTP/1.1 302 Found\r\nLocation: /next\r\n Injected: yes\r\n\r\n"), plays(ok("ok"))});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), nullptr, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(requestLine(server.requests()[1]), "GET /next HTTP/1.1");
    EXPECT_EQ(server.requests()[1].find("Injected"), std::string::npos);
}

TEST_F(HtcClientTest, OverlongRedirectGivesMinus8) {
    // The target would be longer than the 255 characters that a URL may have, and the result is
    // the same -8 as for an overlong URL given by the caller.
    ScriptedHttpServer server({plays(redirect(302, "/" + std::string(300, 'l')))});
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), nullptr, nullptr), -8);
}

// Collects what the redirect callback was given. The texts are copied into strings, so they can be
// compared after the request has ended.
struct RedirectSeen {
    std::string previous;
    std::string next;
    std::string status_line;
    int releases = 0;
};

// These lines are used after the callback has returned, so they must not live on its stack.
const char* const kRedirectExtra[] = {"X-Redirected: yes", nullptr};

// Records its arguments, hands out extra header lines and accepts the redirect by returning true.
// The release function set here must be called once the lines are no longer needed; it receives
// the same user data and counts its calls.
bool onRedirect(void* user_data, const char* previous_url, const char* new_url,
                const char* const* header_lines, const char* const** extra_headers, htc_release_cb* release) {
    auto* seen = static_cast<RedirectSeen*>(user_data);
    seen->previous = previous_url;
    seen->next = new_url;
    seen->status_line = header_lines[0];
    *extra_headers = kRedirectExtra;
    *release = [](void* data) { ++static_cast<RedirectSeen*>(data)->releases; };
    return true;
}

TEST_F(HtcClientTest, RedirectCallbackSeesBothUrlsAndAddsHeaders) {
    ScriptedHttpServer server({plays(redirect(301, "b")), plays(ok("ok"))});
    RedirectSeen seen;
    htc_options options{};
    options.redirect = onRedirect;
    options.user_data = &seen;
    Client client(&options);
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/dir/a").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(seen.previous, server.url("/dir/a"));
    // The callback sees the resolved address: the relative "b" has already been joined with the
    // directory of "/dir/a".
    EXPECT_EQ(seen.next, server.url("/dir/b"));
    EXPECT_EQ(seen.status_line, "HTTP/1.1 301 Moved\r\n");
    EXPECT_EQ(seen.releases, 1);
    ASSERT_TRUE(server.waitForRequests(2));
    // The additional lines belong to the redirected request only; the first one was sent before
    // the callback ran.
    EXPECT_EQ(server.requests()[0].find("X-Redirected"), std::string::npos);
    EXPECT_NE(server.requests()[1].find("\r\nX-Redirected: yes\r\n"), std::string::npos);
}

/* ---------------------------------------------------------------- authentication */

const std::string kChallenge = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
// The expected line includes its CRLF, so a request with anything behind the encoded pair does not
// match.
const char* const kAuthorization = "Authorization: Basic dXNlcjpwYXNz\r\n";
const htc_credentials kCredentials{"user", "pass"};

bool carriesCredentials(const std::string& request) {
    return request.find(kAuthorization) != std::string::npos;
}

TEST_F(HtcClientTest, ChallengeIsAnsweredOnceWithTheCredentials) {
    // The server rejects the credentials as well. A client that answered each challenge would go
    // on forever, so the second 401 has to be returned to the caller.
    ScriptedHttpServer server({plays(kChallenge), plays(kChallenge)});
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/d/x").c_str(), &kCredentials, nullptr), -401);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_FALSE(carriesCredentials(server.requests()[0]));
    EXPECT_TRUE(carriesCredentials(server.requests()[1]));
    EXPECT_EQ(server.connections(), 2u) << "answered once only";
}

TEST_F(HtcClientTest, ChallengeWithoutCredentialsGivesMinus401) {
    ScriptedHttpServer server({plays(kChallenge)});
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), nullptr, nullptr), -401);
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HtcClientTest, CredentialsGoAtOnceOnlyToTheSameDirectory) {
    // The five answers fall to three calls: a challenge and a 200 for /d/first, one 200 for
    // /d/second, and a challenge and a 200 for /e/third. All calls share one context, since that
    // is where the accepted directory is remembered. The bodies are left unread, so a new request
    // must also be able to replace an answer that is still pending.
    ScriptedHttpServer server(
        {plays(kChallenge), plays(ok("1")), plays(ok("2")), plays(kChallenge), plays(ok("3"))});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/d/first").c_str(), &kCredentials, nullptr), 0);
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/d/second?x").c_str(), &kCredentials, nullptr), 0);
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/e/third").c_str(), &kCredentials, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(5));
    const std::vector<std::string> requests = server.requests();
    EXPECT_FALSE(carriesCredentials(requests[0]));
    EXPECT_TRUE(carriesCredentials(requests[1]));
    EXPECT_TRUE(carriesCredentials(requests[2])) << "same directory: sent at once";
    EXPECT_FALSE(carriesCredentials(requests[3])) << "another directory waits for its challenge";
    EXPECT_TRUE(carriesCredentials(requests[4]));
}

TEST_F(HtcClientTest, ChallengeAfterARedirectToAnotherPortGetsNoCredentials) {
    // The second answer would be played only if the client responded to the challenge. The port
    // alone makes this a different server, although the address is the same.
    ScriptedHttpServer elsewhere({plays(kChallenge), plays(ok("leaked"))});
    ScriptedHttpServer origin({plays(redirect(302, elsewhere.url("/grab")))});
    Client client;
    EXPECT_EQ(htc_SendRequestUrl(client.get(), origin.url("/").c_str(), &kCredentials, nullptr), -401);
    ASSERT_TRUE(elsewhere.waitForRequests(1));
    EXPECT_EQ(elsewhere.connections(), 1u);
    EXPECT_FALSE(carriesCredentials(elsewhere.requests()[0]));
}

TEST_F(HtcClientTest, ChallengeAfterARedirectOnTheSameServerIsAnswered) {
    // The three answers show the other side of the rule: after a redirect within the same server
    // the credentials are held back until the server asks for them, and are then sent.
    ScriptedHttpServer server({plays(redirect(302, "/other")), plays(kChallenge), plays(ok("in"))});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), &kCredentials, nullptr), 0);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_FALSE(carriesCredentials(server.requests()[1])) << "a redirected request never sends them at once";
    EXPECT_TRUE(carriesCredentials(server.requests()[2]));
}

/* ---------------------------------------------------------------- bodies */

struct BodyCase {
    // One raw answer and how it is to be read. A content_length of -1 means that the length is
    // unknown, and `results` lists the return values up to and including the final 0 or error.
    // Rows whose send call already fails do not use the fields after send_result.
    const char* name;
    std::string answer;
    int32_t send_result;
    int32_t content_length;
    int32_t piece;
    std::vector<int32_t> results;  // of each htc_RecvResponse call
    std::string body;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class HtcBody : public HtcClientTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HtcBody, DeliversTheBytesAndTheEnd) {
    const BodyCase& c = GetParam();
    ScriptedHttpServer server({plays(c.answer)});
    Client client;
    int32_t length = 99;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/b").c_str(), nullptr, &length), c.send_result);
    if (c.send_result != 0) {
        return;
    }
    EXPECT_EQ(length, c.content_length);
    std::vector<int32_t> results;
    int32_t end = 1;
    EXPECT_EQ(client.readBody(c.piece, &end, &results), c.body);
    EXPECT_EQ(results, c.results);
    char byte = 0;
    // This has to hold after an error such as -23 or -41 just as after a normal end: the answer is
    // finished and the code is not repeated.
    EXPECT_EQ(htc_RecvResponse(client.get(), &byte, 1), -4) << "nothing pending after the end";
}

// Only the status line. The rows add their own header lines and the blank line, so a row without a
// header line begins with a bare CRLF.
const std::string kHead = "HTTP/1.1 200 OK\r\n";

// A length that is no plain number, or that exceeds 2147483647, counts as unknown, and the body
// then runs to the close. Chunked coding beside a readable length is refused, but beside "5x" it
// is accepted. Chunk sizes may have at most eight digits after leading zeros. In the two-chunk row
// the sizes a and B are 10 and 11 bytes; the second read of 8 takes 2 bytes from the first chunk
// and 6 from the next, so reads may cross chunk borders.
INSTANTIATE_TEST_SUITE_P(
    Table, HtcBody,
    ::testing::Values(
        BodyCase{"KnownLength", kHead + "Content-Length: 5\r\n\r\nhello", 0, 5, 64, {5, 0}, "hello"},
        BodyCase{"KnownLengthInSmallPieces",
                 kHead + "Content-Length: 5\r\n\r\nhello",
                 0,
                 5,
                 2,
                 {2, 2, 1, 0},
                 "hello"},
        BodyCase{"LengthWithSpaces", kHead + "Content-Length:   3  \r\n\r\nabcdef", 0, 3, 64, {3, 0}, "abc"},
        BodyCase{"LettersMakeTheLengthUnknown",
                 kHead + "Content-Length: 12ab\r\n\r\nuntil close",
                 0,
                 -1,
                 64,
                 {11, 0},
                 "until close"},
        BodyCase{"LengthOver31BitsIsUnknown",
                 kHead + "Content-Length: 2147483648\r\n\r\nxy",
                 0,
                 -1,
                 64,
                 {2, 0},
                 "xy"},
        BodyCase{"NoLengthReadsToTheClose", kHead + "\r\nall of it", 0, -1, 4, {4, 4, 1, 0}, "all of it"},
        BodyCase{"ShortBodyThenClose", kHead + "Content-Length: 10\r\n\r\nabcd", 0, 10, 64, {4, -41}, "abcd"},
        BodyCase{"GzipCodingRefused", kHead + "Transfer-Encoding: gzip\r\n\r\n", -22, 0, 0, {}, ""},
        BodyCase{"ChunkedWithLengthRefused",
                 kHead + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
                 -22,
                 0,
                 0,
                 {},
                 ""},
        BodyCase{"CapitalChunkedAccepted",
                 kHead + "Transfer-Encoding:  Chunked \r\nContent-Length: 5x\r\n\r\n"
                         "5;ext=1\r\nhello\r\n0\r\n\r\n",
                 0,
                 -1,
                 64,
                 {5, 0},
                 "hello"},
        BodyCase{"ChunksOfBothCasesAndLeadingZeros",
                 kHead + "Transfer-Encoding: chunked\r\n\r\n"
                         "  a\r\n0123456789\r\n00000000B \r\nhello world\r\n0\r\n\r\n",
                 0,
                 -1,
                 8,
                 {8, 8, 5, 0},
                 "0123456789hello world"},
        BodyCase{"NineSignificantDigits",
                 kHead + "Transfer-Encoding: chunked\r\n\r\n123456789\r\n",
                 0,
                 -1,
                 64,
                 {-23},
                 ""},
        BodyCase{
            "SizeOf2To31", kHead + "Transfer-Encoding: chunked\r\n\r\n80000000\r\n", 0, -1, 64, {-23}, ""},
        BodyCase{"NoDigits", kHead + "Transfer-Encoding: chunked\r\n\r\n;x\r\n", 0, -1, 64, {-23}, ""},
        BodyCase{"LetterAfterSize",
                 kHead + "Transfer-Encoding: chunked\r\n\r\n5x\r\nhello\r\n0\r\n\r\n",
                 0,
                 -1,
                 64,
                 {-23},
                 ""},
        BodyCase{
            "MissingLineFeed", kHead + "Transfer-Encoding: chunked\r\n\r\n5\rhello", 0, -1, 64, {-23}, ""},
        BodyCase{"NoCrLfAfterChunkData",
                 kHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloX0\r\n\r\n",
                 0,
                 -1,
                 64,
                 {5, -23},
                 "hello"},
        BodyCase{"ClosedInsideAChunk",
                 kHead + "Transfer-Encoding: chunked\r\n\r\n9\r\nhello",
                 0,
                 -1,
                 64,
                 {5, -41},
                 "hello"}),
    [](const ::testing::TestParamInfo<BodyCase>& case_info) { return std::string(case_info.param.name); });

std::string randomBytes(size_t size, uint32_t seed) {
    // The generator depends on the seed alone, so the seed printed in a trace is enough to rebuild
    // the same bytes.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

TEST_F(HtcClientTest, LongChunkedBodyArrivesWhole) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string body = randomBytes(20000, seed);
    std::mt19937 generator(seed);
    std::string answer = kHead + "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size();) {
        // Chunks are 1 to 3000 bytes long and the last is cut to what is left. The size is written
        // in hexadecimal, so 3000 becomes "bb8".
        const size_t size = std::min<size_t>(body.size() - at, 1 + generator() % 3000);
        char size_line[16];
        std::snprintf(size_line, sizeof(size_line), "%zx\r\n", size);
        answer += size_line + body.substr(at, size) + "\r\n";
        at += size;
    }
    answer += "0\r\n\r\n";
    ScriptedHttpServer server({plays(answer)});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/big").c_str(), nullptr, nullptr), 0);
    int32_t end = 1;
    // Pieces of 777 bytes rarely end where a chunk ends, so the chunk borders fall at changing
    // places within the reads.
    EXPECT_EQ(client.readBody(777, &end), body);
    EXPECT_EQ(end, 0);
}

TEST_F(HtcClientTest, HeadGivesTheLengthAndLeavesNoBody) {
    ScriptedHttpServer server({plays(kHead + "Content-Length: 123456\r\n\r\n")});
    Client client;
    int32_t length = 0;
    ASSERT_EQ(htc_QueryContentSize(client.get(), server.url("/f").c_str(), nullptr, &length), 0);
    EXPECT_EQ(length, 123456);
    char byte = 0;
    // The announced 123456 bytes do not follow a HEAD request. Waiting for them would block, so no
    // answer may count as pending.
    EXPECT_EQ(htc_RecvResponse(client.get(), &byte, 1), -4);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(requestLine(server.requests()[0]), "HEAD /f HTTP/1.1");
}

/* ---------------------------------------------------------------- context and arguments */

TEST_F(HtcClientTest, ContextLifecycleAndArgumentsGiveTheirCodes) {
    // The calls are in a deliberate order: before the setup, after it, and after the clean. -2
    // stands for a bad argument, -3 for a context that is not set up, and -4 for a call that does
    // not fit the present state.
    htc_context context{};
    char byte = 0;
    const char* const* lines = nullptr;
    EXPECT_EQ(htc_SetupContext(nullptr, nullptr), -2);
    EXPECT_EQ(htc_CleanContext(&context), -3);
    EXPECT_EQ(htc_ForceDisconnect(&context), -3);
    EXPECT_EQ(htc_ForceDisconnect(nullptr), -2);
    EXPECT_EQ(htc_SendRequestUrl(&context, "http://127.0.0.1:1/", nullptr, nullptr), -3);
    EXPECT_EQ(htc_RecvResponse(&context, &byte, 1), -3);
    EXPECT_EQ(htc_GetHttpHeaderAll(&context, &lines), -3);
    ASSERT_EQ(htc_SetupContext(&context, nullptr), 0);
    // These are the values that null options must give. Timeouts are in milliseconds.
    EXPECT_EQ(context.magic, 0xEE687463u);
    EXPECT_EQ(context.options.connect_timeout_ms, 30000);
    EXPECT_EQ(context.options.send_timeout_ms, 3000);
    EXPECT_EQ(context.options.recv_timeout_ms, 10000);
    EXPECT_EQ(context.options.redirect_limit, 16);
    EXPECT_EQ(htc_SetupContext(&context, nullptr), -4);
    EXPECT_EQ(htc_RecvResponse(&context, &byte, 1), -4) << "no answer pending";
    // Nothing is pending here either, yet the result is -2 and not -4: the arguments are checked
    // before the state.
    EXPECT_EQ(htc_RecvResponse(&context, &byte, 0), -2);
    EXPECT_EQ(htc_RecvResponse(&context, nullptr, 1), -2);
    EXPECT_EQ(htc_ForceDisconnect(&context), 0) << "nothing to wake";
    EXPECT_EQ(htc_CleanContext(&context), 0);
    // Cleaning must take back the set-up mark, so that a second clean is recognised and touches
    // nothing.
    EXPECT_EQ(htc_CleanContext(&context), -3);
}

// The flags say which pointers the test fills in. The real URL, body and supplier exist only
// inside the test body, because the port is not known before.
struct RequestCheckCase {
    const char* name;
    uint32_t method;
    bool has_url;
    bool has_body;
    int32_t body_length;
    bool has_supplier;
    int32_t supplier_buffer_size;
    int32_t result;
};

void PrintTo(const RequestCheckCase& c, std::ostream* os) {
    *os << c.name;
}

class HtcRequestCheck : public HtcClientTest, public ::testing::WithParamInterface<RequestCheckCase> {};

// Every refusal happens before any connection: the port is reserved and never listens.
TEST_P(HtcRequestCheck, RefusesBadRequestsBeforeConnecting) {
    const RequestCheckCase& c = GetParam();
    uint16_t port = 0;
    // The socket is bound but does not listen, so a connection attempt is refused, and while it is
    // held no other program can take the port.
    htc_test::Fd reserved(htc_test::boundSocket(false, 0, -1, &port));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    char body[4] = {};
    htc_request request{};
    request.method = c.method;
    request.url = c.has_url ? url.c_str() : nullptr;
    request.body = c.has_body ? body : nullptr;
    request.body_length = c.body_length;
    request.supplier = c.has_supplier ? nothingToSupply : nullptr;
    request.supplier_buffer_size = c.supplier_buffer_size;
    Client client;
    EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), c.result);
}

// The last row is the control: a valid request gets as far as the refused connection and gives
// -52, so the -2 of the others must come from an earlier check. A length of -1 needs both a
// supplier and a buffer size above 0, and -2 is wrong even with both.
INSTANTIATE_TEST_SUITE_P(
    Table, HtcRequestCheck,
    ::testing::Values(
        RequestCheckCase{"NoUrl", HTC_METHOD_GET, false, false, 0, false, 0, -2},
        RequestCheckCase{"GetWithBody", HTC_METHOD_GET, true, true, 4, false, 0, -2},
        RequestCheckCase{"HeadWithBody", HTC_METHOD_HEAD, true, true, 4, false, 0, -2},
        RequestCheckCase{"UnknownMethod", 4, true, false, 0, false, 0, -2},
        RequestCheckCase{"PostLengthWithoutBody", HTC_METHOD_POST, true, false, 4, false, 0, -2},
        RequestCheckCase{"ChunkedWithoutSupplier", HTC_METHOD_POST, true, true, -1, false, 0, -2},
        RequestCheckCase{"SupplierWithoutBuffer", HTC_METHOD_POST, true, true, -1, true, 0, -2},
        RequestCheckCase{"LengthBelowMinus1", HTC_METHOD_POST, true, true, -2, true, 4, -2},
        RequestCheckCase{"ValidPostReachesConnect", HTC_METHOD_POST, true, true, 4, false, 0, -52}),
    [](const ::testing::TestParamInfo<RequestCheckCase>& case_info) {
        return std::string(case_info.param.name);
    });

TEST_F(HtcClientTest, LongUrlsAndHostsAreRefused) {
    Client client;
    const std::string base = "http://127.0.0.1:1/";
    // The base has 19 characters, so this path of 236 brings the URL to exactly 255, the longest
    // that is accepted.
    const std::string path(255 - base.size(), 'p');
    htc_request request{};
    request.method = HTC_METHOD_GET;
    request.url = base.c_str();
    const std::string fits = path;
    request.url_suffix = (path + "x").c_str();
    const std::string too_long = path + "x";
    request.url_suffix = too_long.c_str();
    EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), -8)
        << "256 characters with the suffix";
    request.url_suffix = fits.c_str();
    EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), -52)
        << "255 fit; port 1 refuses";
    // A host of 128 characters is one too many; the proxy test below shows that 127 are accepted
    // for a proxy host.
    const std::string long_host = "http://" + std::string(128, 'h') + "/";
    EXPECT_EQ(htc_SendRequestUrl(client.get(), long_host.c_str(), nullptr, nullptr), -7);
    EXPECT_EQ(htc_SendRequestUrl(client.get(), "ftp://127.0.0.1/", nullptr, nullptr), -20);
    const std::string big_line = "X-Big: " + std::string(2100, 'b');
    const char* const extra[] = {big_line.c_str(), nullptr};
    request.url_suffix = nullptr;
    request.extra_headers = extra;
    // The result is -24 although port 1 would refuse the connection with -52, so the request
    // header is put together before the client connects.
    EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), -24)
        << "request header too long";
}

TEST_F(HtcClientTest, ProxySettingsAreChecked) {
    EXPECT_EQ(htc_SetProxy(2, "proxy", 8080), -2);
    EXPECT_EQ(htc_SetProxy(-1, "proxy", 8080), -2);
    EXPECT_EQ(htc_SetProxy(0, std::string(128, 'p').c_str(), 8080), -7);
    // The name is stored without being resolved, or this made-up host could not be accepted.
    EXPECT_EQ(htc_SetProxy(0, std::string(127, 'p').c_str(), 8080), 0);
    EXPECT_EQ(htc_SetProxy(0, "", 8080), 0) << "clears";
    EXPECT_EQ(htc_InitModule(), 0);
}

/* ---------------------------------------------------------------- failures of the connection */

TEST_F(HtcClientTest, ForceDisconnectFromAnotherThreadEndsTheWaitWithMinus40) {
    ScriptedExchange silent;
    // The server reads the request and then keeps the connection open without an answer, so the
    // client can only be waiting.
    silent.hold_open = true;
    ScriptedHttpServer server({silent});
    Client client;
    // 1 is not an expected return value, so it shows if the thread never stored a result.
    std::atomic<int32_t> result{1};
    std::thread requester(
        [&] { result = htc_SendRequestUrl(client.get(), server.url("/wait").c_str(), nullptr, nullptr); });
    // Once the whole request arrived the client only waits for the answer.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(htc_ForceDisconnect(client.get()), 0);
    // The result is read only after the join, and the client object is destroyed after that, so
    // the other thread cannot use it any more.
    requester.join();
    EXPECT_EQ(result.load(), -40);
    server.releaseHeld();
}

TEST_F(HtcClientTest, ForceDisconnectDuringTheBodyEndsItWithMinus40) {
    ScriptedExchange partial;
    partial.answer = kHead + "Content-Length: 100\r\n\r\nfirst";
    partial.hold_open = true;
    ScriptedHttpServer server({partial});
    Client client;
    ASSERT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), nullptr, nullptr), 0);
    // The buffer takes exactly the five bytes of "first". After this read nothing is left, so the
    // next call has to wait for the server.
    char buffer[5];
    ASSERT_EQ(htc_RecvResponse(client.get(), buffer, sizeof(buffer)), 5);
    std::atomic<int32_t> result{1};
    std::thread reader([&] { result = htc_RecvResponse(client.get(), buffer, sizeof(buffer)); });
    // Nothing tells when the other thread has entered its wait, so the disconnect may come just
    // before or during it. -40 is expected in both cases.
    EXPECT_EQ(htc_ForceDisconnect(client.get()), 0);
    reader.join();
    EXPECT_EQ(result.load(), -40);
    EXPECT_EQ(htc_RecvResponse(client.get(), buffer, sizeof(buffer)), -4) << "the connection was closed";
    server.releaseHeld();
}

TEST_F(HtcClientTest, SilentServerTimesOut) {
    ScriptedExchange silent;
    silent.hold_open = true;
    ScriptedHttpServer server({silent});
    htc_options options{};
    // Far below the default of 10 seconds, to keep the test short; the timeout has its own code,
    // -42.
    options.recv_timeout_ms = 200;
    Client client(&options);
    EXPECT_EQ(htc_SendRequestUrl(client.get(), server.url("/").c_str(), nullptr, nullptr), -42);
    server.releaseHeld();
}

int32_t g_big_pieces_left = 0;

// A large body whose first piece waits until the server has closed the connection: the header went
// out whole and was read, so the close is a clean FIN and every byte after it meets a reset.
int32_t bodyAfterTheClose(int32_t operation, void* arg, void* buffer, int32_t size) {
    if (operation == HTC_SUPPLIER_OPEN) {
        // With the 16384-byte buffer used below, 256 pieces make 4 MiB. The first send after the
        // close may still succeed, since the reset arrives only in response to it, so there has to
        // be plenty left to send.
        g_big_pieces_left = 256;
        EXPECT_TRUE(static_cast<ScriptedHttpServer*>(arg)->waitForClosed(1));
    }
    if (operation != HTC_SUPPLIER_FILL || g_big_pieces_left == 0) {
        return 0;
    }
    --g_big_pieces_left;
    std::memset(buffer, 'z', static_cast<size_t>(size));
    return size;
}

TEST_F(HtcClientTest, ServerClosingBeforeTheBodyIsSentFailsWithoutSigpipe) {
    // SIGPIPE stays blocked here, so a send without MSG_NOSIGNAL would leave it pending.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous;
    // The old mask is saved, because the test has to give the thread back as it found it.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_only, &previous), 0);
    for (const bool header_read : {true, false}) {
        SCOPED_TRACE(header_read ? "closed after the header" : "closed at once");
        ScriptedExchange closing;
        // The two settings go together: either the server reads the header and then closes, or it
        // closes without reading at all. The client must return -51 in both cases.
        closing.header_only = header_read;
        closing.read_request = header_read;
        ScriptedHttpServer server({closing});
        Client client;
        const std::string url = server.url("/upload");
        std::vector<char> buffer(16384);
        htc_request request{};
        request.method = HTC_METHOD_POST;
        request.url = url.c_str();
        request.body = buffer.data();
        request.body_length = -1;
        request.supplier = bodyAfterTheClose;
        request.supplier_arg = &server;
        request.supplier_buffer_size = static_cast<int32_t>(buffer.size());
        EXPECT_EQ(htc_SendRequestInfo(client.get(), &request, nullptr, nullptr), -51);
    }
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    const bool raised = sigismember(&pending, SIGPIPE) == 1;
    if (raised) {
        const timespec no_wait{0, 0};
        // A pending SIGPIPE is taken out before the mask is restored. Otherwise it would be
        // delivered at that moment and end the whole test program instead of failing this one
        // test.
        sigtimedwait(&pipe_only, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_FALSE(raised);
}

/* ---------------------------------------------------------------- an independent real server */

// Python's http.server on 127.0.0.1, port chosen by the system, serving one folder; stopped by pid.
class PythonFileServer {
public:
    explicit PythonFileServer(const std::string& folder) {
        int out[2] = {-1, -1};
        // With close-on-exec the child does not inherit the two original pipe ends. The copy that
        // adddup2 puts on descriptor 1 does not have that flag and stays open.
        if (pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Python's server logs its requests to standard error, which would otherwise appear among
        // the test output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // "-u" turns off buffering, so the line with the port arrives in the pipe at once and not
        // when a buffer is full. Port "0" asks the system for a free one.
        const char* argv[] = {"python3",   "-u",          "-m",           "http.server", "--bind",
                              "127.0.0.1", "--directory", folder.c_str(), "0",           nullptr};
        const int spawned =
            posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end. While it is open, a child that dies
        // early would not be seen as an end of file, and the loop below would wait for its full
        // timeout.
        close(out[1]);
        m_output = out[0];
        if (spawned != 0) {
            // A failed spawn leaves the pid unspecified, and the destructor must not send a signal
            // to it. The port stays 0, which the test checks, since a constructor cannot use
            // ASSERT.
            m_pid = -1;
            ADD_FAILURE() << "python3 could not be started";
            return;
        }
        // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
        std::string text;
        // The line may arrive in several parts, so reading goes on until the line break, an end of
        // file, an error, or 20 seconds without data.
        while (text.find('\n') == std::string::npos && htc_test::waitReadable(m_output, 20000)) {
            char chunk[256];
            const ssize_t got = read(m_output, chunk, sizeof(chunk));
            if (got <= 0) {
                break;
            }
            text.append(chunk, static_cast<size_t>(got));
        }
        const size_t at = text.find(" port ");
        if (at != std::string::npos) {
            // " port " has six characters, and stoi stops at the first character that is no digit:
            // "40123 (http" gives 40123.
            m_port = static_cast<uint16_t>(std::stoi(text.substr(at + 6)));
        }
        EXPECT_NE(m_port, 0) << "python3 said: " << text;
    }
    ~PythonFileServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Waiting for the child removes its process entry and makes sure that it is gone
            // before the folder it serves is deleted.
            waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0) {
            // The read end stays open until the child has ended, so that its standard output has a
            // reader for as long as it runs.
            close(m_output);
        }
    }
    // The object owns a process and a descriptor, and a copy would stop and close both a second
    // time.
    PythonFileServer(const PythonFileServer&) = delete;
    PythonFileServer& operator=(const PythonFileServer&) = delete;

    uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    uint16_t m_port = 0;
};

TEST_F(HtcClientTest, FileFromPythonHttpServerMatchesByteForByte) {
    veltrano_test::TempFolder folder("htc-python");
    ASSERT_TRUE(folder.made());
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string content = randomBytes(300000, seed);
    {
        // The inner block closes the file, which writes out its buffer before the server can be
        // asked for it.
        std::ofstream file(folder.file("served.bin"), std::ios::binary);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    PythonFileServer server(folder.path().string());
    ASSERT_NE(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/served.bin";
    Client client;
    int32_t length = 0;
    // The HEAD and the GET must report the same length, and both run on one context, one after the
    // other.
    ASSERT_EQ(htc_QueryContentSize(client.get(), url.c_str(), nullptr, &length), 0);
    EXPECT_EQ(length, static_cast<int32_t>(content.size()));
    ASSERT_EQ(htc_SendRequestUrl(client.get(), url.c_str(), nullptr, &length), 0);
    EXPECT_EQ(length, static_cast<int32_t>(content.size()));
    int32_t end = 1;
    const std::string body = client.readBody(4093, &end);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(body.size(), content.size());
    // Compared as a bool, because EXPECT_EQ would print both 300000-byte strings when they differ.
    EXPECT_TRUE(body == content) << "the body differs from the file";
    const std::string missing = "http://127.0.0.1:" + std::to_string(server.port()) + "/missing.bin";
    EXPECT_EQ(htc_SendRequestUrl(client.get(), missing.c_str(), nullptr, nullptr), -404);
}

}  // namespace
