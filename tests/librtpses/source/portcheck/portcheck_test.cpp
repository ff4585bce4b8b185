#include <portcheck.h>

#include <DeploymentParams.h>
#include <PortCheckStandin.h>
#include <netc.h>
#include <netc_loopback.h>

#include <PeerSocket.h>
#include <ChildProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <botan/base64.h>
#include <botan/hex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using veltrano::standin::PortCheckConfig;
using veltrano::standin::PortCheckRequest;
using veltrano::standin::PortCheckStandin;

const std::string kRequestKey = "{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}";
const std::string kAddressKey = "{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";
const std::string kAnswerKeyHex = "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210";

std::array<uint8_t, 32> answerKey() {
    std::array<uint8_t, 32> key{};
    const auto bytes = Botan::hex_decode(kAnswerKeyHex);
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

int32_t nowSlot() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return portchecker_time_slot(static_cast<uint64_t>(ms));
}

class PortCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        writeDeployment(true, true);
        ASSERT_EQ(netc_initModule(), 0u);
        netc_endpoint bound{};
        m_sock = netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), nullptr, &bound);
        ASSERT_LT(m_sock, NETC_SLOT_COUNT);
        m_local_port = bound.port;
        portchecker_init();
    }

    void TearDown() override {
        m_standins.clear();
        netc_endModule();
        qlconstparam::setDeploymentFile("");
    }

    void writeDeployment(bool request_keys, bool answer_key) {
        const std::string path = m_folder.file("deployment.json");
        std::ofstream out(path, std::ios::trunc);
        out << "{";
        if (request_keys) {
            out << "\"request_secret\": \"" << kRequestKey << "\", \"request_secret__for_GIP\": \""
                << kAddressKey << "\"";
        }
        if (answer_key) {
            out << (request_keys ? ", " : "") << "\"response_secret\": \"" << kAnswerKeyHex << "\"";
        }
        out << "}\n";
        out.close();
        qlconstparam::setDeploymentFile(path);
    }

    PortCheckStandin& startStandin(veltrano::standin::PortCheckAnswerHook hook = {}) {
        PortCheckConfig config;
        config.request_keys = {kRequestKey, kAddressKey};
        config.request_key_names = {"request_secret", "request_secret__for_GIP"};
        config.answer_key = answerKey();
        config.answer_hook = std::move(hook);
        m_standins.push_back(std::make_unique<PortCheckStandin>(config));
        return *m_standins.back();
    }

    // The next datagram on the client's socket, empty on time-out.
    std::vector<uint8_t> receive(netc_endpoint* from) {
        std::vector<uint8_t> buffer(2048);
        const uint32_t got =
            netc_recvUdp(m_sock, buffer.data(), static_cast<uint32_t>(buffer.size()), from, 10000);
        if (got >= NETC_ERR_BAD_ARGUMENT) {
            return {};
        }
        buffer.resize(got);
        return buffer;
    }

    // Sends a request to the stand-in, waits for its answer and checks it.
    uint32_t askStandin(const PortCheckStandin& standin, int32_t variant, netc_endpoint* result) {
        portchecker_ctx ctx{};
        const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, standin.port());
        if (portchecker_send_request(&ctx, m_sock, &server, variant) != 0) {
            ADD_FAILURE() << "request not sent";
            return PORTCHECK_FAILED;
        }
        netc_endpoint from{};
        const std::vector<uint8_t> answer = receive(&from);
        if (answer.empty()) {
            ADD_FAILURE() << "no answer";
            return PORTCHECK_FAILED;
        }
        return portchecker_check_response(&ctx, answer.data(), static_cast<uint32_t>(answer.size()), &from,
                                          result, variant);
    }

    veltrano_test::TempFolder m_folder{"portcheck"};
    uint32_t m_sock = NETC_ERR_FAILED;
    uint16_t m_local_port = 0;
    std::vector<std::unique_ptr<PortCheckStandin>> m_standins;
};

TEST(PortCheckSlotTest, SlotsAreUnitsOf1024Seconds) {
    const uint64_t boundary_s = 1024ull * 1700000;
    EXPECT_EQ(portchecker_time_slot((boundary_s - 1) * 1000), 1699999);
    EXPECT_EQ(portchecker_time_slot(boundary_s * 1000), 1700000);
    EXPECT_EQ(portchecker_time_slot((boundary_s + 1) * 1000), 1700000);
    EXPECT_EQ(portchecker_time_slot(boundary_s * 1000 - 1), 1699999);
    EXPECT_EQ(portchecker_time_slot(0), 0);
}

TEST_F(PortCheckTest, RequestIsSignedAsOpensslComputesIt) {
    VELTRANO::TestLoopback::PeerSocket server_socket(1);
    const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, server_socket.port());
    for (const int32_t variant : {PORTCHECK_VARIANT_PORT, PORTCHECK_VARIANT_ADDRESS}) {
        SCOPED_TRACE(variant);
        portchecker_ctx ctx{};
        int32_t slot_before = 0;
        int32_t slot_after = 0;
        std::vector<uint8_t> request;
        // Retried only if the request straddled a slot boundary.
        for (int attempt = 0; attempt < 3 && (request.empty() || slot_before != slot_after); ++attempt) {
            slot_before = nowSlot();
            ASSERT_EQ(portchecker_send_request(&ctx, m_sock, &server, variant), 0u);
            slot_after = nowSlot();
            request = server_socket.receive();
        }
        ASSERT_EQ(request.size(), 61u);
        EXPECT_EQ(ctx.state, PORTCHECK_STATE_SENT);
        EXPECT_EQ(ctx.server.port, server.port);
        EXPECT_EQ(ctx.time_slot, slot_before);

        const std::string text(request.begin(), request.end());
        ASSERT_EQ(text.substr(0, 1), "\"");
        ASSERT_EQ(text.substr(13, 3), "\",\"");
        ASSERT_EQ(text.substr(60), "\"");
        const std::string nonce_text = text.substr(1, 12);
        const auto nonce = Botan::base64_decode(nonce_text);
        EXPECT_EQ(std::vector<uint8_t>(nonce.begin(), nonce.end()),
                  std::vector<uint8_t>(ctx.nonce, ctx.nonce + 8));

        const std::string signed_path = m_folder.file("signed.txt");
        std::ofstream(signed_path) << nonce_text << ctx.time_slot;
        const std::string key = variant == PORTCHECK_VARIANT_ADDRESS ? kAddressKey : kRequestKey;
        const std::string digest = veltrano::test::runTool(
            {"openssl", "dgst", "-sha256", "-mac", "HMAC", "-macopt", "key:" + key, signed_path});
        const auto mac = Botan::base64_decode(text.substr(16, 44));
        EXPECT_NE(digest.find(Botan::hex_encode(mac.data(), mac.size(), false)), std::string::npos) << digest;
    }
}

TEST_F(PortCheckTest, AnswerEncryptedByOpensslIsRead) {
    VELTRANO::TestLoopback::PeerSocket server_socket(1);
    const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, server_socket.port());
    portchecker_ctx ctx{};
    ASSERT_EQ(portchecker_send_request(&ctx, m_sock, &server, PORTCHECK_VARIANT_ADDRESS), 0u);
    ASSERT_EQ(server_socket.receive().size(), 61u);

    std::vector<uint8_t> counter(ctx.nonce, ctx.nonce + 8);
    const auto slot = static_cast<uint32_t>(ctx.time_slot);
    for (int shift : {24, 16, 8, 0}) {
        counter.push_back(static_cast<uint8_t>(slot >> shift));
    }
    counter.resize(16, 0);
    const std::string plain_path = m_folder.file("answer.txt");
    const std::string sealed_path = m_folder.file("answer.bin");
    std::ofstream(plain_path) << " \"198.51.100.4\" ,\t\"1234\"\n";
    veltrano::test::runTool({"openssl", "enc", "-aes-256-ctr", "-K", kAnswerKeyHex, "-iv",
                             Botan::hex_encode(counter), "-nosalt", "-in", plain_path, "-out", sealed_path});
    std::ifstream in(sealed_path, std::ios::binary);
    const std::vector<uint8_t> sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(server_socket.sendTo(1, m_local_port, sealed), static_cast<ssize_t>(sealed.size()));

    netc_endpoint from{};
    const auto answer = receive(&from);
    netc_endpoint result{};
    ASSERT_EQ(portchecker_check_response(&ctx, answer.data(), static_cast<uint32_t>(answer.size()), &from,
                                         &result, PORTCHECK_VARIANT_ADDRESS),
              0u);
    EXPECT_EQ(result.port, 1234);
    EXPECT_EQ(result.addr.family, NETC_AF_INET4);
    EXPECT_EQ((std::vector<uint8_t>(result.addr.addr, result.addr.addr + 4)),
              (std::vector<uint8_t>{198, 51, 100, 4}));
    EXPECT_STREQ(ctx.answer + 2, "198.51.100.4");  // the field ends became zero bytes
}

TEST_F(PortCheckTest, StandinsAnswerWithTheSourceTheySaw) {
    PortCheckStandin& first = startStandin();
    PortCheckStandin& second = startStandin();
    for (const PortCheckStandin* standin : {&first, &second}) {
        netc_endpoint result{};
        std::memset(&result, 0x5A, sizeof result);
        ASSERT_EQ(askStandin(*standin, PORTCHECK_VARIANT_ADDRESS, &result), 0u);
        EXPECT_EQ(result.port, m_local_port);
        EXPECT_EQ(result.addr.family, NETC_AF_INET4);
        EXPECT_EQ((std::vector<uint8_t>(result.addr.addr, result.addr.addr + 4)),
                  (std::vector<uint8_t>{127, 0, 0, 1}));
        EXPECT_EQ(result.addr.scope_id, 0u);

        // The port variant reads only the port; the address part is cleared.
        std::memset(&result, 0x5A, sizeof result);
        ASSERT_EQ(askStandin(*standin, PORTCHECK_VARIANT_PORT, &result), 0u);
        EXPECT_EQ(result.port, m_local_port);
        const netc_addr zero{};
        EXPECT_EQ(std::memcmp(&result.addr, &zero, sizeof zero), 0);
        // No result endpoint is needed.
        EXPECT_EQ(askStandin(*standin, PORTCHECK_VARIANT_PORT, nullptr), 0u);
    }
    EXPECT_EQ(first.accepted(), 3u);
    EXPECT_EQ(second.accepted(), 3u);
    EXPECT_EQ(first.refused() + second.refused(), 0u);
}

TEST_F(PortCheckTest, VariantSelectsTheRequestKey) {
    std::vector<std::string> seen;
    std::mutex seen_mutex;
    PortCheckStandin& standin =
        startStandin([&](const PortCheckRequest& request) -> std::optional<std::string> {
            std::lock_guard<std::mutex> lock(seen_mutex);
            seen.push_back(request.key_name);
            return "\"" + request.address + "\",\"" + std::to_string(request.port) + "\"";
        });
    netc_endpoint result{};
    ASSERT_EQ(askStandin(standin, PORTCHECK_VARIANT_ADDRESS, &result), 0u);
    ASSERT_EQ(askStandin(standin, PORTCHECK_VARIANT_PORT, &result), 0u);
    ASSERT_EQ(askStandin(standin, 7, &result), 0u);  // any other value: the default key
    std::lock_guard<std::mutex> lock(seen_mutex);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"request_secret__for_GIP", "request_secret", "request_secret"}));
}

TEST_F(PortCheckTest, StandinProgramRunsTwoInstancesWithTheDeploymentKeys) {
    veltrano::test::ChildProcess program({VELTRANO_PORTCHECK_STANDIN, "--count", "2"},
                                         {"VELTRANO_DEPLOYMENT_FILE=" + m_folder.file("deployment.json")});
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil([&] {
        program.readAvailable();
        return std::count(program.output().begin(), program.output().end(), '\n') >= 2;
    })) << program.output();
    unsigned first = 0;
    unsigned second = 0;
    ASSERT_EQ(std::sscanf(program.output().c_str(), "port %u\nport %u", &first, &second), 2)
        << program.output();
    EXPECT_NE(first, second);
    for (const unsigned port : {first, second}) {
        portchecker_ctx ctx{};
        const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, static_cast<uint16_t>(port));
        ASSERT_EQ(portchecker_send_request(&ctx, m_sock, &server, PORTCHECK_VARIANT_ADDRESS), 0u);
        netc_endpoint from{};
        const auto answer = receive(&from);
        netc_endpoint result{};
        ASSERT_EQ(portchecker_check_response(&ctx, answer.data(), static_cast<uint32_t>(answer.size()), &from,
                                             &result, PORTCHECK_VARIANT_ADDRESS),
                  0u);
        EXPECT_EQ(result.port, m_local_port);
    }
}

struct AnswerCase {
    const char* name;
    std::string text;
    int32_t variant;
    bool accepted;
    uint16_t port;
    std::vector<uint8_t> address;  // empty: the address part stays zero
};

class PortCheckAnswerTest : public PortCheckTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PortCheckAnswerTest, AnswerIsReadOrRefused) {
    const AnswerCase& c = GetParam();
    PortCheckStandin& standin =
        startStandin([&c](const PortCheckRequest&) { return std::optional<std::string>(c.text); });
    netc_endpoint result{};
    std::memset(&result, 0x5A, sizeof result);
    const netc_endpoint before = result;
    const uint32_t code = askStandin(standin, c.variant, &result);
    if (!c.accepted) {
        EXPECT_EQ(code, PORTCHECK_FAILED);
        EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0);  // untouched
        return;
    }
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(result.port, c.port);
    if (c.address.empty()) {
        const netc_addr zero{};
        EXPECT_EQ(std::memcmp(&result.addr, &zero, sizeof zero), 0);
    } else {
        EXPECT_EQ(result.addr.family, c.address.size() == 4 ? NETC_AF_INET4 : NETC_AF_INET6);
        EXPECT_EQ(std::vector<uint8_t>(result.addr.addr, result.addr.addr + c.address.size()), c.address);
    }
}

const std::vector<uint8_t> kDocAddress = {203, 0, 113, 7};
const std::vector<uint8_t> kDocAddress6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

const AnswerCase kAnswerCases[] = {
    {"AddressAndPort", "\"203.0.113.7\" , \"40001\"", 1, true, 40001, kDocAddress},
    {"PortOnly", "\"203.0.113.7\" , \"40001\"", 0, true, 40001, {}},
    {"WhiteSpaceAndTrailingText", " \t\"203.0.113.7\"\r\n,\v\"40001\" anything", 1, true, 40001, kDocAddress},
    {"Ipv6Address", "\"2001:db8::1\",\"5\"", 1, true, 5, kDocAddress6},
    {"NotAnAddress", "\"gateway.example\",\"40001\"", 1, true, 40001, {}},
    {"LargestPort", "\"203.0.113.7\",\"65535\"", 0, true, 65535, {}},
    {"SingleQuotes", "'203.0.113.7','40001'", 1, false, 0, {}},
    {"SingleQuoteAroundPort", "\"203.0.113.7\",'40001'", 1, false, 0, {}},
    {"StopsAfterAddress", "\"203.0.113.7\"", 1, false, 0, {}},
    {"StopsAfterComma", "\"203.0.113.7\",", 1, false, 0, {}},
    {"UnterminatedPort", "\"203.0.113.7\",\"40001", 1, false, 0, {}},
    {"MissingComma", "\"203.0.113.7\" \"40001\"", 1, false, 0, {}},
    {"PortZero", "\"203.0.113.7\",\"0\"", 1, false, 0, {}},
    {"PortNegative", "\"203.0.113.7\",\"-1\"", 1, false, 0, {}},
    {"PortTooLarge", "\"203.0.113.7\",\"70000\"", 1, false, 0, {}},
    {"PortWithSign", "\"203.0.113.7\",\"+5\"", 1, false, 0, {}},
    {"PortWithLetters", "\"203.0.113.7\",\"12a\"", 1, false, 0, {}},
    {"PortEmpty", "\"203.0.113.7\",\"\"", 1, false, 0, {}},
    {"PortLeadingSpace", "\"203.0.113.7\",\" 80\"", 1, false, 0, {}},
    {"NonAsciiByte", "\"203.0.113.7\xC3\xA9\",\"40001\"", 1, false, 0, {}},
    {"OnlyWhiteSpace", "  \t ", 1, false, 0, {}},
};
INSTANTIATE_TEST_SUITE_P(Answers, PortCheckAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PortCheckTest, AnswersThatDoNotBelongToTheRequestAreRefused) {
    VELTRANO::TestLoopback::PeerSocket server_socket(1);
    VELTRANO::TestLoopback::PeerSocket other_port(1);
    const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, server_socket.port());
    const std::string text = "\"203.0.113.7\",\"40001\"";

    // Before any request: nothing to check against.
    portchecker_ctx fresh{};
    const std::vector<uint8_t> some(21, 0x33);
    EXPECT_EQ(portchecker_check_response(&fresh, some.data(), 21, &server, nullptr, 1), PORTCHECK_FAILED);

    portchecker_ctx ctx{};
    ASSERT_EQ(portchecker_send_request(&ctx, m_sock, &server, 1), 0u);
    ASSERT_EQ(server_socket.receive().size(), 61u);
    std::array<uint8_t, 8> nonce{};
    std::memcpy(nonce.data(), ctx.nonce, 8);
    const std::vector<uint8_t> good =
        PortCheckStandin::encryptAnswer(answerKey(), nonce, ctx.time_slot, text);

    // From the right address but another port.
    ASSERT_GT(other_port.sendTo(1, m_local_port, good), 0);
    netc_endpoint from{};
    auto answer = receive(&from);
    EXPECT_EQ(portchecker_check_response(&ctx, answer.data(), static_cast<uint32_t>(answer.size()), &from,
                                         nullptr, 1),
              PORTCHECK_FAILED);

    // 513 bytes, and 512 bytes that decrypt to nothing readable.
    auto long_answer = good;
    long_answer.resize(513, ' ');
    EXPECT_EQ(portchecker_check_response(&ctx, long_answer.data(), 513, &server, nullptr, 1),
              PORTCHECK_FAILED);
    std::vector<uint8_t> noise(512, 0x77);
    EXPECT_EQ(portchecker_check_response(&ctx, noise.data(), 512, &server, nullptr, 1), PORTCHECK_FAILED);

    // Another slot or nonce: the text does not come out.
    const auto old_slot = PortCheckStandin::encryptAnswer(answerKey(), nonce, ctx.time_slot - 1, text);
    EXPECT_EQ(portchecker_check_response(&ctx, old_slot.data(), static_cast<uint32_t>(old_slot.size()),
                                         &server, nullptr, 1),
              PORTCHECK_FAILED);
    auto other_nonce = nonce;
    other_nonce[0] ^= 0x01;
    const auto old_nonce = PortCheckStandin::encryptAnswer(answerKey(), other_nonce, ctx.time_slot, text);
    EXPECT_EQ(portchecker_check_response(&ctx, old_nonce.data(), static_cast<uint32_t>(old_nonce.size()),
                                         &server, nullptr, 1),
              PORTCHECK_FAILED);

    // The right one is read, and the context keeps checking later answers against the same request.
    netc_endpoint result{};
    EXPECT_EQ(portchecker_check_response(&ctx, good.data(), static_cast<uint32_t>(good.size()), &server,
                                         &result, 1),
              0u);
    EXPECT_EQ(result.port, 40001);
    EXPECT_EQ(portchecker_check_response(&ctx, good.data(), static_cast<uint32_t>(good.size()), &server,
                                         &result, 1),
              0u);
    // After a new request the old answer no longer fits.
    ASSERT_EQ(portchecker_send_request(&ctx, m_sock, &server, 1), 0u);
    EXPECT_EQ(portchecker_check_response(&ctx, good.data(), static_cast<uint32_t>(good.size()), &server,
                                         &result, 1),
              PORTCHECK_FAILED);
}

TEST_F(PortCheckTest, TwoRequestsDifferInTheirNonces) {
    VELTRANO::TestLoopback::PeerSocket server_socket(1);
    const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, server_socket.port());
    portchecker_ctx first{};
    portchecker_ctx second{};
    ASSERT_EQ(portchecker_send_request(&first, m_sock, &server, 0), 0u);
    ASSERT_EQ(portchecker_send_request(&second, m_sock, &server, 0), 0u);
    EXPECT_NE(std::memcmp(first.nonce, second.nonce, 8), 0);
    EXPECT_NE(server_socket.receive(), server_socket.receive());
}

TEST_F(PortCheckTest, MissingKeysOrArgumentsFail) {
    VELTRANO::TestLoopback::PeerSocket server_socket(1);
    const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, server_socket.port());
    portchecker_ctx ctx{};
    EXPECT_EQ(portchecker_send_request(nullptr, m_sock, &server, 0), PORTCHECK_FAILED);
    EXPECT_EQ(portchecker_send_request(&ctx, m_sock, nullptr, 0), PORTCHECK_FAILED);
    EXPECT_EQ(ctx.state, 0u);

    // A send that the socket layer refuses returns its code and leaves the state as it was.
    EXPECT_EQ(portchecker_send_request(&ctx, NETC_SLOT_COUNT - 1, &server, 0), NETC_ERR_NO_SUCH_SOCKET);
    EXPECT_EQ(ctx.state, 0u);

    ASSERT_EQ(portchecker_send_request(&ctx, m_sock, &server, 0), 0u);
    ASSERT_EQ(server_socket.receive().size(), 61u);
    std::array<uint8_t, 8> nonce{};
    std::memcpy(nonce.data(), ctx.nonce, 8);
    const auto good =
        PortCheckStandin::encryptAnswer(answerKey(), nonce, ctx.time_slot, "\"203.0.113.7\",\"9\"");
    EXPECT_EQ(portchecker_check_response(&ctx, nullptr, 5, &server, nullptr, 0), PORTCHECK_FAILED);
    EXPECT_EQ(portchecker_check_response(&ctx, good.data(), static_cast<uint32_t>(good.size()), nullptr,
                                         nullptr, 0),
              PORTCHECK_FAILED);

    // Without the answer key nothing is read; without the request keys nothing is sent.
    writeDeployment(true, false);
    EXPECT_EQ(portchecker_check_response(&ctx, good.data(), static_cast<uint32_t>(good.size()), &server,
                                         nullptr, 0),
              PORTCHECK_FAILED);
    writeDeployment(false, true);
    portchecker_ctx unsent{};
    EXPECT_EQ(portchecker_send_request(&unsent, m_sock, &server, 0), PORTCHECK_FAILED);
    EXPECT_EQ(portchecker_send_request(&unsent, m_sock, &server, 1), PORTCHECK_FAILED);
    EXPECT_EQ(unsent.state, 0u);
    EXPECT_EQ(portchecker_check_response(&ctx, good.data(), static_cast<uint32_t>(good.size()), &server,
                                         nullptr, 0),
              0u);
}

}  // namespace
