// The scripted HTTP server itself: when a request counts as complete, answers made from the request,
// connections beyond the script.
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using veltrano::test::isCompleteHttpRequest;
using veltrano::test::ScriptedExchange;
using veltrano::test::ScriptedHttpServer;

// One row of the completeness table. `name` ends up in the generated test's name, so it must be
// non-empty, unique among the rows and made of letters, digits or underscores.
struct CompleteCase {
    const char* name;
    std::string request;
    bool complete;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `CompleteCase`. With it a failing row prints its name instead of a dump of the struct's bytes.
void PrintTo(const CompleteCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptedHttpComplete : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(ScriptedHttpComplete, TellsWhenTheRequestEnded) {
    EXPECT_EQ(isCompleteHttpRequest(GetParam().request), GetParam().complete);
}

// The rows pair up around each way a request can end. The lower-case `content-length` row requires
// header names to match whatever their case, and "ab" is 2 of the 3 bytes announced. In the last
// row the zero chunk has arrived but the empty line that closes the trailer has not, so the
// request is still unfinished.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptedHttpComplete,
    ::testing::Values(
        CompleteCase{"HeaderOnly", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", true},
        CompleteCase{"HeaderUnfinished", "GET / HTTP/1.1\r\nHost: h\r\n", false},
        CompleteCase{"LengthReached", "POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc", true},
        CompleteCase{"LengthMissingBytes", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", false},
        CompleteCase{"ChunksEnded",
                     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true},
        CompleteCase{"ChunksGoingOn", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
                     false},
        CompleteCase{"LastChunkWithoutTrailerEnd",
                     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", false}),
    [](const ::testing::TestParamInfo<CompleteCase>& case_info) {
        return std::string(case_info.param.name);
    });

// Sends one request on a fresh connection and collects bytes until the peer closes. The close is
// what marks the end of the answer, so an exchange with `hold_open` would keep this waiting. A
// failed connect or a short send gives "".
std::string exchangeOnce(uint16_t port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::string answer;
    // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error
    // return; otherwise SIGPIPE could end the whole test process.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[256];
        // `recv` gives 0 on an orderly close and -1 on a reset; both end the loop and keep what
        // came before.
        for (ssize_t got = 0; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return answer;
}

TEST(ScriptedHttpServer, PlaysTheScriptRecordsRequestsAndClosesBeyondIt) {
    ScriptedExchange echo;
    echo.respond = [](const std::string& request) { return "seen " + std::to_string(request.size()); };
    ScriptedExchange fixed;
    fixed.answer = "fixed";
    ScriptedHttpServer server({echo, fixed});
    const std::string request = "GET /x HTTP/1.1\r\n\r\n";
    // The request is 19 bytes long, so the first answer is "seen 19".
    EXPECT_EQ(exchangeOnce(server.port(), request), "seen " + std::to_string(request.size()));
    EXPECT_EQ(exchangeOnce(server.port(), request), "fixed");
    EXPECT_EQ(exchangeOnce(server.port(), request), "") << "beyond the script: closed at once";
    // Two and not three: the connection beyond the script is closed without its request being
    // recorded, though `connections()` still counts it.
    EXPECT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{request, request}));
    EXPECT_EQ(server.connections(), 3u);
    EXPECT_EQ(server.url("/p"), "http://127.0.0.1:" + std::to_string(server.port()) + "/p");
}

}  // namespace
