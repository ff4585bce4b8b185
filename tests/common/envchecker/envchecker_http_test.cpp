// The HTTPS checks against the local env service: reachability answers, the line-speed request and its
// answer checks, with the delay measured on an injected clock.

#include <EnvCheckerStandins.h>
#include <QLEnvChecker.h>

#include <netc.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace {

using qlenv::QLEnvChecker;
using qlenv::QLEnvParam;
using qlenv::QLEnvResult;
using veltrano::standin::EnvFamily;
using veltrano::standin::RootMode;

/** A clock that hands out the given readings in order and then keeps the last one. */
class ScriptedClock {
public:
    // The queue must not be empty, because each call reads its front unchecked.
    explicit ScriptedClock(std::deque<std::uint64_t> readings) : m_readings(std::move(readings)) {}
    std::uint64_t operator()() {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::uint64_t reading = m_readings.front();
        if (m_readings.size() > 1) {
            m_readings.pop_front();
        }
        return reading;
    }

private:
    std::mutex m_mutex;
    std::deque<std::uint64_t> m_readings;
};

// The clock sits behind a shared pointer because its mutex makes it impossible to copy, while the
// returned function may be copied. All copies then advance through one common list of readings.
qlenv::QLEnvClock clockOf(std::deque<std::uint64_t> readings) {
    auto clock = std::make_shared<ScriptedClock>(std::move(readings));
    return [clock] { return (*clock)(); };
}

class EnvHttpChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_standins = new veltrano::standin::EnvCheckerStandins(); }
    static void TearDownTestSuite() {
        delete s_standins;
        s_standins = nullptr;
    }
    // Restores the service's answers before each test. Without this, the kHang mode that the
    // non-200 test leaves on IPv4 would make later reachability checks fail.
    void SetUp() override {
        service().setRootMode(EnvFamily::kIPv4, RootMode::kOk);
        service().setRootMode(EnvFamily::kIPv6, RootMode::kOk);
        service().setSeqOffset(0);
        service().setProcessingMs(2);
    }
    static veltrano::standin::EnvServiceStandin& service() { return s_standins->service(); }
    static QLEnvParam uri(const std::string& text, std::int32_t sequence = 0) {
        QLEnvParam param;
        param.uri = text;
        param.sequence = sequence;
        return param;
    }
    static std::string lineUri() { return service().url(EnvFamily::kIPv4, "/calc_condition"); }

    static veltrano::standin::EnvCheckerStandins* s_standins;
};

veltrano::standin::EnvCheckerStandins* EnvHttpChecks::s_standins = nullptr;

TEST_F(EnvHttpChecks, ReachabilityOnBothFamilies) {
    QLEnvChecker checker;
    QLEnvResult result;
    for (const EnvFamily family : {EnvFamily::kIPv4, EnvFamily::kIPv6}) {
        const QLEnvParam param = uri(service().url(family, "/"));
        checker.check_reachability(result, &param);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.value, 1);
    }
}

// A missing page, a dropped connection and a time-out all count as a completed check that found
// the address unreachable: error 0, value 0. Error -1 is kept for a call that names no address at
// all.
TEST_F(EnvHttpChecks, AnythingButA200IsAnAnswerOfZero) {
    QLEnvChecker checker;
    struct Case {
        const char* name;
        RootMode mode;
    };
    // The hang costs the whole 5 s time-out.
    for (const Case& which : {Case{"404", RootMode::kNotFound}, Case{"reset", RootMode::kReset},
                              Case{"hang past 5 s", RootMode::kHang}}) {
        service().setRootMode(EnvFamily::kIPv4, which.mode);
        QLEnvResult result;
        const QLEnvParam param = uri(service().url(EnvFamily::kIPv4, "/"));
        checker.check_reachability(result, &param);
        EXPECT_EQ(result.error, 0) << which.name;
        EXPECT_EQ(result.value, 0) << which.name;
    }
}

TEST_F(EnvHttpChecks, ACertificateOfAnotherCaIsNotReachable) {
    // Declared before the CA and the server, so it is destroyed after them and the folder outlasts
    // the server that was given the certificate and key paths.
    veltrano_test::TempFolder other_folder("envchecker-other-ca");
    veltrano::test::TestCa other_ca(other_folder.path().string(), "Not Trusted CA");
    // The certificate names the host that is contacted, so the issuing CA is what should make the
    // handshake fail.
    const veltrano::test::TestCertificate stranger = other_ca.issue("localhost", {"127.0.0.1"});
    veltrano::standin::EnvServiceStandin untrusted({stranger.cert_path, stranger.key_path});
    QLEnvChecker checker;
    QLEnvResult result;
    const QLEnvParam param = uri(untrusted.url(EnvFamily::kIPv4, "/"));
    checker.check_reachability(result, &param);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(untrusted.countTargets("/"), 0u);  // the request never got past the handshake
}

TEST_F(EnvHttpChecks, OnlyAMissingUriIsAFailure) {
    QLEnvChecker checker;
    // Value starts at 1 so that the 0 expected below must have been written by the check. The
    // result is set back to this before the empty address is tried.
    QLEnvResult result{0, 1};
    checker.check_reachability(result, nullptr);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, 0);
    const QLEnvParam empty = uri("");
    result = QLEnvResult{0, 1};
    checker.check_reachability(result, &empty);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, 0);
}

TEST_F(EnvHttpChecks, NegativeSequenceGoesOutAsItIsAndTheDelayExcludesProcessing) {
    service().setProcessingMs(2);  // the stand-in answers parse_time = recv_time + 2
    // The first reading is the send time and the second the arrival. The round trip is 1040 - 1000
    // = 40 ms, and taking off the 2 ms the service reports as processing leaves 38.
    QLEnvChecker checker(clockOf({1000, 1040}));
    QLEnvResult result;
    const QLEnvParam param = uri(lineUri(), -5);
    checker.check_network_performance(result, &param);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 38);
    const auto targets = service().targets();
    ASSERT_FALSE(targets.empty());
    // The last target is compared because the service is shared and may have recorded requests
    // from earlier tests. The send time in the query is the clock's first reading, and the
    // negative sequence keeps its sign.
    EXPECT_EQ(targets.back(), "/calc_condition?seq=-5&send_time=1000");
}

TEST_F(EnvHttpChecks, AnswersThatCannotBeTrustedAreFailedMeasurements) {
    struct Case {
        const char* name;
        std::int32_t seq_offset;
        std::int64_t processing_ms;
        std::uint64_t answered_at;  // the request leaves at 1000
        QLEnvResult expected;
    };
    // The delay is answered_at - 1000 - processing_ms and must lie within 0 to 10000, both ends
    // included. So 11003 gives 10001 and fails, while 11002 gives 10000 and passes; a processing
    // time of 41 in a 40 ms round trip gives -1 and fails. A processing time of -1 would give a
    // plausible 41, yet it is refused for being negative, and a wrong sequence fails although its
    // delay would be 38.
    const Case cases[] = {
        {"wrong seq", 1, 2, 1040, {-1, -1}},
        {"negative processing", 0, -1, 1040, {-1, -1}},
        {"delay over 10000", 0, 2, 11003, {-1, -1}},
        {"delay of exactly 10000", 0, 2, 11002, {0, 10000}},
        {"zero delay", 0, 40, 1040, {0, 0}},
        {"processing longer than the round trip", 0, 41, 1040, {-1, -1}},
    };
    for (const Case& which : cases) {
        service().setSeqOffset(which.seq_offset);
        service().setProcessingMs(which.processing_ms);
        // A new checker and clock for each case, since a used clock would keep returning its last
        // reading and the send time would no longer be 1000.
        QLEnvChecker checker(clockOf({1000, which.answered_at}));
        QLEnvResult result;
        const QLEnvParam param = uri(lineUri(), 7);
        checker.check_network_performance(result, &param);
        EXPECT_EQ(result.error, which.expected.error) << which.name;
        EXPECT_EQ(result.value, which.expected.value) << which.name;
    }
}

// Unlike the reachability check, an unusable answer is an error here: there is no delay to report,
// so both fields become -1. Value cannot be 0 in this case, because 0 is a valid measured delay.
TEST_F(EnvHttpChecks, LineCheckWithoutAnswerOrUriFails) {
    QLEnvChecker checker;
    QLEnvResult result;
    const QLEnvParam missing = uri(service().url(EnvFamily::kIPv4, "/no_such_path"));
    checker.check_network_performance(result, &missing);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, -1);
    const QLEnvParam empty = uri("");
    checker.check_network_performance(result, &empty);
    EXPECT_EQ(result.error, -1);
    checker.check_network_performance(result, nullptr);
    EXPECT_EQ(result.value, -1);
}

}  // namespace
