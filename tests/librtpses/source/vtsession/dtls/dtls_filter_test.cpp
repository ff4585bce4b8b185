// The inspection of incoming datagrams before the TLS library sees them.

#include <dtls_recv_filter_internal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace VELTRANO::DTLS;

namespace {

// One DTLS 1.2 record: header (13 bytes) + body.
std::vector<uint8_t> record(uint8_t type, uint16_t epoch, uint64_t seq, const std::vector<uint8_t>& body,
                            uint16_t version = 0xFEFD) {
    std::vector<uint8_t> r{type, static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version & 0xFF),
                           static_cast<uint8_t>(epoch >> 8), static_cast<uint8_t>(epoch & 0xFF)};
    for (int shift = 40; shift >= 0; shift -= 8) {
        r.push_back(static_cast<uint8_t>(seq >> shift));
    }
    r.push_back(static_cast<uint8_t>(body.size() >> 8));
    r.push_back(static_cast<uint8_t>(body.size() & 0xFF));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// A ClientHello record; a fragmentOffset above 0 makes it a later fragment, whose bytes at the random's
// place are the message's middle.
std::vector<uint8_t> clientHello(uint8_t randomSeed, uint64_t seq = 0, uint8_t fragmentOffset = 0) {
    std::vector<uint8_t> body{1, 0, 0,  60,   0,   0, 0, 0, fragmentOffset,
                              0, 0, 60, 0xFE, 0xFD};  // handshake header + version
    for (uint8_t i = 0; i < 32; ++i) {
        body.push_back(static_cast<uint8_t>(randomSeed + i));
    }
    body.resize(body.size() + 14, 0);  // session id, cookie, suites ... (not inspected)
    return record(22, 0, seq, body);
}

const std::vector<uint8_t> kCcs = record(20, 0, 7, {1});
const std::vector<uint8_t> kEpoch1First = record(22, 1, 0, std::vector<uint8_t>(40, 0xEE));

}  // namespace

TEST(DtlsHeaderParse, ReadsFieldsBigEndian) {
    DtlsHeader h;
    ASSERT_TRUE(parseDtls12Header(record(22, 0x0102, 0x030405060708ULL, {2, 9}), h));
    EXPECT_EQ(h.type, 22);
    EXPECT_EQ(h.ver, 0xFEFD);
    EXPECT_EQ(h.epoch, 0x0102);
    EXPECT_EQ(h.seqNum, 0x030405060708ULL);
    EXPECT_EQ(h.handshakeType, 2);
}

struct ParseCase {
    const char* name;
    std::vector<uint8_t> data;
    bool parses;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class DtlsHeaderParseCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DtlsHeaderParseCases, AcceptsOnlyDtls12OrBody1) {
    DtlsHeader h;
    h.type = 99;
    EXPECT_EQ(parseDtls12Header(GetParam().data, h), GetParam().parses);
    if (!GetParam().parses) {
        EXPECT_EQ(h.type, 99);  // untouched
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DtlsHeaderParseCases,
    ::testing::Values(ParseCase{"Dummy", {0x44, 0x4D, 0x59}, false},
                      ParseCase{"ThirteenBytes", std::vector<uint8_t>(13, 1), false},
                      ParseCase{"OtherVersionBody2", record(22, 0, 0, {2}, 0x0303), false},
                      ParseCase{"OtherVersionBody1", record(22, 0, 0, {1}, 0x0303), true},
                      ParseCase{"Dtls12", record(23, 1, 5, {0x42}), true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DtlsClientHelloRandom, ReadsBytes27To58) {
    std::vector<uint8_t> random;
    ASSERT_TRUE(getRandomFromClientHello(clientHello(10), random));
    ASSERT_EQ(random.size(), 32u);
    EXPECT_EQ(random.front(), 10);
    EXPECT_EQ(random.back(), 41);
    auto shortHello = clientHello(10);
    shortHello.resize(58);
    EXPECT_FALSE(getRandomFromClientHello(shortHello, random));
}

TEST(DtlsClientHelloRandom, DescribesFirstFourBytesWithoutLeadingZeros) {
    EXPECT_EQ(describeRandom({0x0A, 0x00, 0xFF, 0x01, 0x77}), "a0ff1");
}

TEST(DtlsRecvFilter, ServerDropsRepeatedClientHelloAndFeedsNewOne) {
    DtlsRecvFilter filter;
    auto first = filter.filter(true, clientHello(1));
    EXPECT_EQ(first.verdict, DtlsRecvFilter::Verdict::kDeliver);
    ASSERT_EQ(first.deliver.size(), 1u);

    auto copy = filter.filter(true, clientHello(1));
    EXPECT_EQ(copy.verdict, DtlsRecvFilter::Verdict::kDuplicateClientHello);
    EXPECT_TRUE(copy.deliver.empty());
    EXPECT_EQ(describeRandom(copy.random), "1234");

    auto fresh = filter.filter(true, clientHello(50));
    EXPECT_EQ(fresh.verdict, DtlsRecvFilter::Verdict::kDeliver);
    EXPECT_EQ(fresh.deliver.size(), 1u);

    // The client's retransmission, under a new record number, is a copy as well: the library would fail
    // the handshake on it once it has sent its ServerHello.
    EXPECT_EQ(filter.filter(true, clientHello(50, 3)).verdict,
              DtlsRecvFilter::Verdict::kDuplicateClientHello);
    // A later fragment of a ClientHello is never judged a copy, whatever its bytes.
    EXPECT_EQ(filter.filter(true, clientHello(50, 4, 60)).verdict, DtlsRecvFilter::Verdict::kDeliver);
}

TEST(DtlsRecvFilter, ClientHoldsEpoch1RecordUntilChangeCipherSpec) {
    DtlsRecvFilter filter;
    auto held = filter.filter(false, kEpoch1First);
    EXPECT_EQ(held.verdict, DtlsRecvFilter::Verdict::kHeldEpoch1Record);
    EXPECT_TRUE(held.deliver.empty());

    auto released = filter.filter(false, kCcs);
    EXPECT_EQ(released.verdict, DtlsRecvFilter::Verdict::kReleasedCcsAndEpoch1);
    ASSERT_EQ(released.deliver.size(), 2u);
    EXPECT_EQ(released.deliver[0], kCcs);
    EXPECT_EQ(released.deliver[1], kEpoch1First);

    // Nothing stays held.
    EXPECT_EQ(filter.filter(false, record(23, 1, 3, {5})).deliver.size(), 1u);
}

TEST(DtlsRecvFilter, ClientHoldsChangeCipherSpecUntilEpoch1Record) {
    DtlsRecvFilter filter;
    EXPECT_EQ(filter.filter(false, record(20, 0, 3, {1})).verdict,
              DtlsRecvFilter::Verdict::kHeldChangeCipherSpec);
    auto second = filter.filter(false, kCcs);  // replaces the first
    EXPECT_EQ(second.verdict, DtlsRecvFilter::Verdict::kHeldChangeCipherSpec);
    EXPECT_TRUE(second.deliver.empty());

    auto released = filter.filter(false, kEpoch1First);
    EXPECT_EQ(released.verdict, DtlsRecvFilter::Verdict::kReleasedEpoch1AfterCcs);
    ASSERT_EQ(released.deliver.size(), 2u);
    EXPECT_EQ(released.deliver[0], kCcs);
    EXPECT_EQ(released.deliver[1], kEpoch1First);
}

TEST(DtlsRecvFilter, ClientDeliversChangeCipherSpecPackedWithFinished) {
    // Regression: peers such as OpenSSL pack the change-cipher-spec and the encrypted Finished into
    // one datagram; holding it would stall the handshake until the time limit.
    DtlsRecvFilter filter;
    auto packed = kCcs;
    packed.insert(packed.end(), kEpoch1First.begin(), kEpoch1First.end());
    auto result = filter.filter(false, packed);
    EXPECT_EQ(result.verdict, DtlsRecvFilter::Verdict::kDeliver);
    ASSERT_EQ(result.deliver.size(), 1u);
    EXPECT_EQ(result.deliver[0], packed);
}

TEST(DtlsRecvFilter, ClientDoesNotHoldWarningAlert) {
    // An epoch-0 warning alert also has the value 1 at byte 13; it is not a change-cipher-spec.
    DtlsRecvFilter filter;
    auto alert = record(21, 0, 4, {1, 0});
    auto result = filter.filter(false, alert);
    EXPECT_EQ(result.verdict, DtlsRecvFilter::Verdict::kDeliver);
    EXPECT_EQ(result.deliver.size(), 1u);
}

TEST(DtlsRecvFilter, UnparsedDatagramsPassUnchanged) {
    DtlsRecvFilter filter;
    for (bool isServer : {true, false}) {
        for (const auto& datagram : {std::vector<uint8_t>(13, 0x16), record(22, 1, 0, {2}, 0x0303)}) {
            auto result = filter.filter(isServer, datagram);
            EXPECT_FALSE(result.parsed);
            ASSERT_EQ(result.deliver.size(), 1u);
            EXPECT_EQ(result.deliver[0], datagram);
        }
    }
}
