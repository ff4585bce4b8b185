// qlt_http_get and qlt_http_post against the local web services, read back from the service's own log of
// the raw requests: header lines in order, no content type of libcurl's own, the length of an empty
// body, statuses other than 200, interim and redirect answers, and the one-line-per-run failure log.

#include <qlt_http.h>

#include <DeploymentParams.h>
#include <InternalLogWatch.h>
#include <TempFolder.h>
#include <WebServicesProcess.h>

#include <picojson.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Sent in clear in the Authorization line. The failure-log test searches for this exact text, so
// it must not occur in a log line for any other reason.
const std::string kToken = "tok-exchange-8c1f";

// One service process serves the whole suite and remembers what it received. Tests that compare
// request counts or indexes rely on SetUp emptying it first.
class QltHttpExchange : public ::testing::Test {
protected:
    // The order follows the dependencies: the trust material is written in the folder, the service
    // starts with the server certificate taken from it, and the deployment file names the same CA
    // so that the client under test accepts that certificate.
    static void SetUpTestSuite() {
        s_folder = new veltrano_test::TempFolder("qlt-http-exchange");
        s_trust = new veltrano::test::WebServicesTrust(s_folder->path().string());
        s_service = new veltrano::test::WebServicesProcess(s_trust->server, s_trust->ca.certPath());
        s_token_number = s_service->issueToken(kToken);
        const std::string path = s_folder->file("deployment.json");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before setDeploymentFile is given its path. serialize() adds the quotes and
        // escapes the path for JSON.
        std::ofstream(path, std::ios::trunc)
            << "{\"trusted_CAs\":" + picojson::value(s_trust->ca.certPath()).serialize() + "}";
        qlconstparam::setDeploymentFile(path);
    }
    // Clears the setting first, so it does not go on naming a file in a folder about to be
    // deleted. The rest is freed in the reverse order of creation.
    static void TearDownTestSuite() {
        qlconstparam::setDeploymentFile("");
        delete s_service;
        delete s_trust;
        delete s_folder;
    }
    void SetUp() override { s_service->clear(); }

    static std::string url(const std::string& path) { return s_service->apiBase() + path; }
    static std::string auth() { return "Authorization: " + kToken; }
    // The service's log replaces a token by the number that issueToken returned. For number 1 the
    // expected line is "Authorization: <token 1>", never the token text itself.
    static std::string maskedAuth() {
        return "Authorization: <token " + std::to_string(s_token_number) + ">";
    }

    static veltrano_test::TempFolder* s_folder;
    static veltrano::test::WebServicesTrust* s_trust;
    static veltrano::test::WebServicesProcess* s_service;
    static int s_token_number;
};

veltrano_test::TempFolder* QltHttpExchange::s_folder = nullptr;
veltrano::test::WebServicesTrust* QltHttpExchange::s_trust = nullptr;
veltrano::test::WebServicesProcess* QltHttpExchange::s_service = nullptr;
int QltHttpExchange::s_token_number = 0;

// The lines a request carried, without those that libcurl always adds (host, user agent, accept).
std::vector<std::string> ownLines(const veltrano::test::LoggedRequest& request) {
    std::vector<std::string> out;
    for (const std::string& line : request.headers) {
        // rfind with position 0 can only match at the start, so this is a prefix test: "Host: x"
        // is dropped, while a line such as "X-Host: x" stays.
        if (line.rfind("Host:", 0) != 0 && line.rfind("Accept:", 0) != 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST_F(QltHttpExchange, HeaderLinesGoInOrderWithNoContentTypeOfTheTransportsOwn) {
    std::string response = "old answer";
    // Blanks between the colon and the value are removed, but the trailing one is kept:
    // "X-Second:\t 2 " arrives as "X-Second: 2 ". The empty body must still announce a length of
    // 0.
    EXPECT_EQ(qlt_http_post(url("/users/me/presence"), {auth(), "X-First: 1", "X-Second:\t 2 "}, "", response,
                            nullptr, 5000),
              0);
    EXPECT_EQ(qlt_http_post(url("/users/me/activities"), {auth(), "Content-Type: application/json"}, "{}",
                            response, nullptr, 5000),
              0);
    EXPECT_EQ(qlt_http_get(url("/news"), {auth()}, response, nullptr, 5000), 0);
    const auto sent = s_service->requests();
    // Fatal on purpose, because the checks below index the list.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(ownLines(sent[0]),
              (std::vector<std::string>{maskedAuth(), "X-First: 1", "X-Second: 2 ", "Content-Length: 0"}));
    // The caller's content type appears once and unchanged, and "{}" gives a length of 2.
    EXPECT_EQ(ownLines(sent[1]), (std::vector<std::string>{maskedAuth(), "Content-Type: application/json",
                                                           "Content-Length: 2"}));
    EXPECT_EQ(sent[2].method, "GET");
    // A GET carries neither a content type nor a length, so the caller's single line is all that
    // is left.
    EXPECT_EQ(ownLines(sent[2]), (std::vector<std::string>{maskedAuth()}));
}

TEST_F(QltHttpExchange, StatusesBodiesAndHeaderLines) {
    // One answer of the service and what the caller must see of it. An empty `header` means that
    // no particular line is looked for.
    struct Case {
        const char* what;
        std::string answer;  // queued for /news
        bool is_post;
        // 0 stands for status 200 alone. Any other status comes back negated, so 204 gives -204
        // although it is a success in HTTP terms.
        int32_t code;
        std::string body;
        std::string header;  // a line the caller's list must end up holding
    };
    const Case cases[] = {
        {"204 is not 200", R"({"path":"/news","status":204,"headers":[["X-Why","none"]]})", false, -204, "",
         "X-Why: none"},
        {"200 without a body", R"({"path":"/news","status":200,"body":""})", false, 0, "",
         "Content-Length: 0"},
        {"200 with a body", R"({"path":"/news","status":200,"body":"abc","headers":[["X-B","1"]]})", true, 0,
         "abc", "X-B: 1"},
        {"a POST's old text goes", R"({"path":"/news","status":500,"body":"no"})", true, -500, "", ""},
        {"interim lines are dropped", R"({"path":"/news","status":200,"body":"x","interim":true})", false, 0,
         "x", "Content-Length: 1"},
    };
    for (const Case& c : cases) {
        s_service->queueAnswer(c.answer);
        // Starts with text in every case, so an empty expected body also proves that the old
        // content was removed.
        std::string response = "old answer";
        // The list is added to, not replaced: this entry has to be still in front after the call.
        std::vector<std::string> headers{"caller's own line"};
        const int32_t code = c.is_post ? qlt_http_post(url("/news"), {auth()}, "", response, &headers, 5000)
                                       : qlt_http_get(url("/news"), {auth()}, response, &headers, 5000);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(response, c.body) << c.what;
        // front() on an empty vector is undefined, so the test must stop here if the list was
        // emptied.
        ASSERT_FALSE(headers.empty()) << c.what;
        EXPECT_EQ(headers.front(), "caller's own line") << c.what;
        if (!c.header.empty()) {
            EXPECT_NE(std::find(headers.begin(), headers.end(), c.header), headers.end()) << c.what;
        }
        // Neither the status line nor the header of an interim answer may reach the caller. The
        // X-Interim check has its real use in the last case, where the service sends an interim
        // answer before the final 200.
        for (const std::string& line : headers) {
            EXPECT_EQ(line.find("X-Interim"), std::string::npos) << c.what;
            EXPECT_NE(line.rfind("HTTP/", 0), 0u) << c.what;
        }
    }
}

// The code alone would not show that the target was left alone. The single logged request does: a
// followed redirect would have added a second one, for /ads.
TEST_F(QltHttpExchange, ARedirectIsItsStatusAndItsTargetIsNeverFetched) {
    s_service->queueAnswer(R"({"path":"/news","status":302,"headers":[["Location","/ads"]]})");
    std::string response;
    EXPECT_EQ(qlt_http_get(url("/news"), {auth()}, response, nullptr, 5000), -302);
    const auto sent = s_service->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/news");
}

TEST_F(QltHttpExchange, BrokenHeaderLinesSendNothing) {
    std::string response;
    // Three ways to be refused: no colon, a CR LF pair and a lone LF. Sent as they stand, the last
    // two would end the line early and start another header. The valid Authorization line beside
    // them does not save the call.
    for (const std::string line : {"no colon", "X-Split: a\r\nX-Forged: b", "X-Lf: a\nb"}) {
        EXPECT_EQ(qlt_http_post(url("/news"), {auth(), line}, "", response, nullptr, 5000), -1) << line;
    }
    // -1 is also what a transport failure gives, so the empty log is needed to show that the
    // refusal came before sending.
    EXPECT_TRUE(s_service->requests().empty());
}

// Five time-outs must give three log lines. The first post to /news opens a run, the second post
// and the later get belong to it, /ads opens another, and the last /news failure opens a third
// because /ads came between. The change from post to get on the same URL does not start a new run.
TEST_F(QltHttpExchange, ARunOfFailuresOnOneUrlIsLoggedOnce) {
    veltrano_test::InternalLogWatch log;
    const std::string a = url("/news");
    const std::string b = url("/ads");
    // Each delayed answer comes two seconds late, after the one-second time-out.
    s_service->queueAnswer(R"({"path":"/news","delay_s":2,"count":2})");
    std::string response;
    EXPECT_EQ(qlt_http_post(a, {auth()}, "", response, nullptr, 1000), -1);
    EXPECT_EQ(qlt_http_post(a, {auth()}, "", response, nullptr, 1000), -1);
    // Neither a success nor a status reopens the run: statuses are not transport failures.
    EXPECT_EQ(qlt_http_get(a, {auth()}, response, nullptr, 5000), 0);
    s_service->queueAnswer(R"({"path":"/news","status":500})");
    EXPECT_EQ(qlt_http_get(a, {auth()}, response, nullptr, 5000), -500);
    s_service->queueAnswer(R"({"path":"/news","delay_s":2})");
    EXPECT_EQ(qlt_http_get(a, {auth()}, response, nullptr, 1000), -1);
    s_service->queueAnswer(R"({"path":"/ads","delay_s":2})");
    EXPECT_EQ(qlt_http_get(b, {auth()}, response, nullptr, 1000), -1);
    s_service->queueAnswer(R"({"path":"/news","delay_s":2})");
    EXPECT_EQ(qlt_http_get(a, {auth()}, response, nullptr, 1000), -1);
    // The lines are read only after a successful flush. Otherwise a low count could just mean that
    // output was still on its way.
    ASSERT_TRUE(log.flush());
    const auto lines = log.matching({"qlt_http_mac"});
    // Also guards the indexes 0 to 2 used below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("method:post"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("ec:28"), std::string::npos) << lines[0];  // CURLE_OPERATION_TIMEDOUT
    EXPECT_NE(lines[0].find("os_err:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("url:" + a), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("url:" + b), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("method:get"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("url:" + a), std::string::npos) << lines[2];
    // Goes through everything that was logged, not only the lines matched above, because each
    // request carried the token in a header.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    }
}

}  // namespace
