// qlt_http_post over real HTTPS to the local room service (and to a loopback socket that never
// answers): status mapping, the body only on 200, header splitting, time-outs that always end, and
// trust that follows the "trusted_CAs" setting even on a thread that keeps its connection.

#include <qlt_http.h>

#include <DeploymentParams.h>
#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <picojson.h>

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Registered with the service in SetUpTestSuite. Any other value, such as "unknown" in the status
// test, is answered with 401.
const std::string kToken = "tok-web-5d21";
// Asks for a room that does not exist. The service still answers 200 and puts "notExistRoom" in
// the body, so no room has to be created. The operation name GetRoom is what the queued answers
// refer to.
const std::string kGetRoom =
    R"({"query":"query GetRoom($roomId: ID!) { getRoom(roomId: $roomId) { about { roomId } } }",)"
    R"("variables":{"roomId":"none"}})";

// The service and its CA are shared by all tests, while trust, connection reuse and the request
// log are put back before each one because tests change them.
class QltHttp : public ::testing::Test {
protected:
    // The control calls get the test CA before the first of them is made, and the token has to be
    // registered before a test can be authorised.
    static void SetUpTestSuite() {
        s_folder = new veltrano_test::TempFolder("qlt-http");
        s_ca = new veltrano::test::TestCa(s_folder->path().string());
        s_service = new veltrano::test::RoomServiceProcess(s_ca->issue("localhost", {"127.0.0.1"}));
        s_service->setControlTrust(s_ca->certPath());
        s_service->control("addToken", R"({"token":")" + kToken + R"(","userId":"u"})");
    }
    static void TearDownTestSuite() {
        qlconstparam::setDeploymentFile("");
        delete s_service;
        delete s_ca;
        delete s_folder;
    }
    // An earlier test may have left the CA untrusted, its file missing or reuse switched off.
    // Clearing the requests lets a test count its own from zero.
    void SetUp() override {
        trust(true);
        qlt_http_setConnectionReuse(true);
        s_service->control("clearRequests", "{}");
    }
    // The switch belongs to no object, so a test that ends with reuse off would pass that on to
    // whatever runs next in the process.
    void TearDown() override { qlt_http_setConnectionReuse(true); }

    // Rewrites one and the same file, with the test CA or with an empty object, and sets its path
    // again. Since the path never changes, a client that compared paths alone would miss the new
    // trust.
    static void trust(bool test_ca) {
        const std::string path = s_folder->file("deployment.json");
        std::ofstream(path, std::ios::trunc)
            << (test_ca ? "{\"trusted_CAs\":" + picojson::value(s_ca->certPath()).serialize() + "}" : "{}");
        qlconstparam::setDeploymentFile(path);
    }
    static std::string url() { return "https://" + s_service->host() + "/graphql"; }
    // picojson::parse returns an error text, so an empty string means the answer was read. The
    // requests come in a list, one object each, with fields such as "headerLines" and
    // "authorized".
    static picojson::array requests() {
        picojson::value answer;
        EXPECT_EQ(picojson::parse(answer, s_service->control("requests", "{}")), "");
        return answer.get("requests").get<picojson::array>();
    }

    static veltrano_test::TempFolder* s_folder;
    static veltrano::test::TestCa* s_ca;
    static veltrano::test::RoomServiceProcess* s_service;
};

veltrano_test::TempFolder* QltHttp::s_folder = nullptr;
veltrano::test::TestCa* QltHttp::s_ca = nullptr;
veltrano::test::RoomServiceProcess* QltHttp::s_service = nullptr;

// A TCP socket on loopback that listens and never answers: TLS never starts.
class SilentListener {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back. The
    // kernel completes TCP connections for a listening socket without accept(), so a client does
    // connect and then waits for a TLS answer that never comes.
    SilentListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(m_fd, 4), 0);
        // In and out: the size of the buffer on entry, the size of the address on return.
        socklen_t length = sizeof(address);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
    }
    // Once closed, the port refuses connections, which the refused-connection test depends on.
    ~SilentListener() { close(m_fd); }
    // A copy would hold the same descriptor and close it a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

TEST_F(QltHttp, OkAppendsTheBodyAndListsResponseHeaders) {
    std::string response = "before:";
    std::vector<std::string> headers;
    EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken, "Content-Type: application/json"}, kGetRoom,
                            response, &headers, 8000),
              0);
    // The answer must begin at position 0, so the earlier text "before:" has to be gone after the
    // call.
    EXPECT_EQ(response.rfind("{", 0), 0u) << response;
    EXPECT_NE(response.find("notExistRoom"), std::string::npos);
    bool has_content_type = false;
    for (const std::string& line : headers) {
        // The list holds header lines only: no status line, and no carriage return left at the end
        // of a line.
        EXPECT_NE(line.rfind("HTTP/", 0), 0u) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos);
        has_content_type = has_content_type || line == "Content-Type: application/json";
    }
    EXPECT_TRUE(has_content_type);
}

TEST_F(QltHttp, OtherStatusesAreNegatedAndLeaveTheResponse) {
    // One refused request. With an empty `queued` the service decides by itself, which is how the
    // unknown token gets its 401.
    struct Case {
        const char* what;
        std::string queued;  // answer queued for the next GetRoom, or empty
        std::string token;
        int32_t code;
    };
    const Case cases[] = {
        {"refused token", "", "unknown", -401},
        {"server error", R"({"operation":"GetRoom","status":500,"bodyText":"x"})", kToken, -500},
        {"forbidden", R"({"operation":"GetRoom","status":403,"bodyText":"x"})", kToken, -403},
        {"created is not ok", R"({"operation":"GetRoom","status":201,"bodyText":"x"})", kToken, -201},
    };
    for (const Case& c : cases) {
        if (!c.queued.empty()) {
            s_service->control("queueAnswer", c.queued);
        }
        std::string response = "old";
        EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + c.token}, kGetRoom, response, nullptr, 8000),
                  c.code)
            << c.what;
        // The queued answers carry the body "x". It must not show up, and neither may the old
        // text: a status other than 200 leaves the string empty.
        EXPECT_EQ(response, "") << c.what;
    }
}

TEST_F(QltHttp, HeaderLinesAreSplitAtTheFirstColon) {
    std::string response;
    // Only the first colon divides name and value, so the later ones stay in the value, and the
    // blanks before it go. The "Authorization:" line has no blank after its colon and must work as
    // well.
    EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken, "X-Spaced: \t value:with:colons", "X-Empty:"},
                            kGetRoom, response, nullptr, 8000),
              0);
    const picojson::array sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> lines;
    for (const auto& line : sent[0].get("headerLines").get<picojson::array>()) {
        lines.push_back(line.get<std::string>());
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-Spaced: value:with:colons"), lines.end());
    // libcurl takes a line with nothing after the colon as an order to leave that header out, so
    // sending an empty value needs special treatment by the client.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-Empty: "), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Length: " + std::to_string(kGetRoom.size())),
              lines.end());
    EXPECT_TRUE(sent[0].get("authorized").get<bool>());
}

TEST_F(QltHttp, BadArgumentsSendNothing) {
    std::string response = "kept";
    EXPECT_EQ(
        qlt_http_post(url(), {"Authorization:" + kToken, "no colon here"}, kGetRoom, response, nullptr, 8000),
        -1);
    // A colon in first place leaves an empty name, which is refused like a missing colon.
    EXPECT_EQ(qlt_http_post(url(), {":value without a name"}, kGetRoom, response, nullptr, 8000), -1);
    EXPECT_EQ(qlt_http_post("", {}, kGetRoom, response, nullptr, 8000), -1);
    // Plain HTTP would carry the token in clear: refused before anything is sent.
    EXPECT_EQ(qlt_http_post("http://" + s_service->host() + "/graphql", {"Authorization:" + kToken}, kGetRoom,
                            response, nullptr, 8000),
              -1);
    // Even a call refused for its arguments clears the caller's string, so "kept" does not
    // survive.
    EXPECT_EQ(response, "");
    EXPECT_TRUE(requests().empty());
}

TEST_F(QltHttp, TimeOutsEndEvenBelowOneSecond) {
    SilentListener silent;
    const std::string silent_url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/graphql";
    // Cut down to whole seconds, 999 ms would become 0, and libcurl reads a time-out of 0 as no
    // limit at all. The plain 0 checks the same danger directly: each call must end with -1
    // instead of hanging.
    for (uint32_t timeout_ms : {1500u, 999u, 0u}) {
        std::string response = "kept";
        EXPECT_EQ(qlt_http_post(silent_url, {}, kGetRoom, response, nullptr, timeout_ms), -1) << timeout_ms;
        EXPECT_EQ(response, "");
    }
}

TEST_F(QltHttp, RefusedConnectionIsMinusOne) {
    uint16_t closed_port = 0;
    {
        // The listener lives only in this block. Its port was valid a moment ago and has no
        // listener once the block ends.
        SilentListener gone;
        closed_port = gone.port();
    }
    std::string response;
    EXPECT_EQ(qlt_http_post("https://127.0.0.1:" + std::to_string(closed_port) + "/graphql", {}, kGetRoom,
                            response, nullptr, 8000),
              -1);
}

// A kept connection was verified under the old trust; it must not serve a request under the new one.
TEST_F(QltHttp, TrustChangeIsSeenByAKeptConnection) {
    // With reuse on, the second request may travel on the connection of the first; with reuse off
    // each has its own. Both must give 0, 0, -1, 0 as the CA is trusted, trusted, removed and
    // restored.
    for (bool reuse : {true, false}) {
        qlt_http_setConnectionReuse(reuse);
        std::string response;
        trust(true);
        EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, response, nullptr, 8000), 0)
            << reuse;
        EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, response, nullptr, 8000), 0)
            << reuse;
        trust(false);
        EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, response, nullptr, 8000), -1)
            << reuse;
        trust(true);
        EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, response, nullptr, 8000), 0)
            << reuse;
    }
}

/** Bytes this process has read through read-like calls (/proc/self/io), files and sockets alike. */
uint64_t bytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // The file consists of pairs such as "rchar: 123", so reading a word and a number at a time
    // walks through its entries.
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// The system's roots are parsed once for the process: a connection made on another thread (with a
// handle and a connection of its own) verifies against them without reading the CA bundle again.
TEST_F(QltHttp, ANewConnectionDoesNotReadTheSystemsCaBundleAgain) {
    // Asks libcurl for its default CA bundle, so the size used below is that of the file this
    // build would really read.
    char* bundle_path = nullptr;
    std::unique_ptr<CURL, void (*)(CURL*)> probe(curl_easy_init(), curl_easy_cleanup);
    ASSERT_EQ(curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &bundle_path), CURLE_OK);
    ASSERT_NE(bundle_path, nullptr);
    const auto bundle_bytes = std::filesystem::file_size(bundle_path);
    // The limit below is half the bundle, so the bundle must be large enough to stand out from the
    // few bytes an ordinary request reads.
    ASSERT_GT(bundle_bytes, 10000u);
    std::string response;
    // This request makes the process parse the roots, so that cost falls before the counter is
    // taken.
    ASSERT_EQ(qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, response, nullptr, 8000), 0);
    const uint64_t before = bytesReadByProcess();
    // Starts as a value that the check below rejects. The other thread writes it and join() comes
    // before the read, so no lock is needed.
    int32_t result = 1;
    std::thread other([&result] {
        std::string answer;
        result = qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, answer, nullptr, 8000);
    });
    other.join();
    EXPECT_EQ(result, 0);
    // For a bundle of 200000 bytes the limit is 100000. Reading it once more would add at least
    // 200000, while the request and the small files around it stay far below.
    EXPECT_LT(bytesReadByProcess() - before, bundle_bytes / 2);
}

TEST_F(QltHttp, UnreadableExtraCaFileFailsTheRequest) {
    const std::string path = s_folder->file("deployment.json");
    std::ofstream(path, std::ios::trunc) << R"({"trusted_CAs":")" << s_folder->file("missing.pem") << R"("})";
    qlconstparam::setDeploymentFile(path);
    std::string response;
    // An unreadable CA file is not passed over in favour of the system's roots: the request fails
    // as a whole. SetUp of the next test puts the good setting back.
    EXPECT_EQ(qlt_http_post(url(), {"Authorization:" + kToken}, kGetRoom, response, nullptr, 8000), -1);
}

}  // namespace
