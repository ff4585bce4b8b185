// The CPU benchmark: its vector, its 5-second limit on an injected clock, and the UPnP step's failure
// forms while no port-mapping client is plugged in.

#include <QLEnvChecker.h>

#include <botan/block_cipher.h>
#include <botan/hex.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using qlenv::QLEnvChecker;
using qlenv::QLEnvParam;
using qlenv::QLEnvResult;

/** Readings in order, counting how many were taken; the last one repeats. */
class CountingClock {
public:
    // At least one reading is needed, because read() takes the front of the queue without checking
    // that it is there.
    explicit CountingClock(std::deque<std::uint64_t> readings) : m_readings(std::move(readings)) {}
    std::uint64_t read() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reads;
        const std::uint64_t reading = m_readings.front();
        // The last reading stays in the queue, so a script of {100, 5100} answers a third read
        // with 5100 instead of running dry. The count still goes up, which lets a test notice a
        // read it did not plan for.
        if (m_readings.size() > 1) {
            m_readings.pop_front();
        }
        return reading;
    }
    int reads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads;
    }

private:
    // Mutable so that the const reads() can take the same lock as read().
    mutable std::mutex m_mutex;
    std::deque<std::uint64_t> m_readings;
    int m_reads = 0;
};

TEST(EnvCpuBenchmark, UsesTheFips197AppendixC1Vector) {
    // The cipher and the constants must be those of the published example: key and block encrypt to
    // 69c4e0d86a7b0430d8cdb78070b4c55a (FIPS-197, C.1).
    auto cipher = Botan::BlockCipher::create_or_throw("AES-128");
    cipher->set_key(Botan::hex_decode(qlenv::kCpuKeyHex));
    // encrypt() overwrites the buffer it is given, so the test works on a copy and the shared
    // constant can still be compared with its plain value below.
    std::vector<std::uint8_t> block(qlenv::kCpuPlainBlock.begin(), qlenv::kCpuPlainBlock.end());
    cipher->encrypt(block.data());
    EXPECT_EQ(Botan::hex_encode(block, false), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(
        Botan::hex_encode(
            std::vector<std::uint8_t>(qlenv::kCpuPlainBlock.begin(), qlenv::kCpuPlainBlock.end()), false),
        "00112233445566778899aabbccddeeff");
    EXPECT_EQ(qlenv::kCpuBlocks, 24u);
}

// The limit is inclusive: 5100 - 100 is exactly 5000 ms and already stops the run. With no cycle
// finished there is no time to report, so both fields become -1. The result starts at {0, 0} to
// show that the check wrote them.
TEST(EnvCpuBenchmark, FiveSecondsGoneBeforeTheFirstCycleIsAFailure) {
    auto clock = std::make_shared<CountingClock>(std::deque<std::uint64_t>{100, 5100});
    QLEnvChecker checker([clock] { return clock->read(); });
    QLEnvResult result{0, 0};
    checker.check_cpu_performance(result, nullptr);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, -1);
    EXPECT_EQ(clock->reads(), 2);  // the start and the check before cycle 0
}

// The six readings are the start, the checks before cycles 0 to 3, and one last reading for the
// total. The value is that last reading minus the start, 5107 - 100 = 5007, so it may exceed 5000.
// A run cut short after at least one cycle is still a success with error 0.
TEST(EnvCpuBenchmark, StopsAtTheLimitWithTheTimeOfTheCyclesRun) {
    // Start at 100; cycles 0, 1 and 2 begin before the limit; cycle 3 finds 5 s gone.
    auto clock = std::make_shared<CountingClock>(std::deque<std::uint64_t>{100, 100, 110, 120, 5100, 5107});
    QLEnvChecker checker([clock] { return clock->read(); });
    QLEnvResult result;
    checker.check_cpu_performance(result, nullptr);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 5007);
    EXPECT_EQ(clock->reads(), 6);
}

TEST(EnvCpuBenchmark, AFullRunOnTheRealClockGivesItsTime) {
    QLEnvChecker checker;
    QLEnvResult result;
    checker.check_cpu_performance(result, nullptr);
    EXPECT_EQ(result.error, 0);
    // Only a lower bound holds here, since the time depends on the machine and may round down to
    // 0.
    EXPECT_GE(result.value, 0);
}

/** A gateway that answers as told and records what it was asked. */
class ScriptedGateway final : public qlenv::IQLEnvGateway {
public:
    bool found = true;
    bool maps = true;
    std::vector<std::uint16_t> mapped_ports;
    // Counts destroyed mappers, which is how the tests see that the checker let go of a mapping.
    int released = 0;
    netc_addr destination{};

    std::unique_ptr<qlenv::IQLEnvPortMapper> setup(const netc_addr& to) override {
        // Recorded before the found check, so the destination is known even when no gateway is
        // handed out.
        destination = to;
        if (!found) {
            return nullptr;
        }
        // The mapper keeps a reference to this gateway, so the gateway has to outlive each mapper
        // it hands out.
        return std::make_unique<Mapper>(*this);
    }

private:
    class Mapper final : public qlenv::IQLEnvPortMapper {
    public:
        explicit Mapper(ScriptedGateway& gateway) : m_gateway(gateway) {}
        ~Mapper() override { ++m_gateway.released; }
        Mapper(const Mapper&) = delete;
        Mapper& operator=(const Mapper&) = delete;
        bool addPortMapping(std::uint16_t port) override {
            // The port is noted before the answer is given, so a refused request is recorded as
            // well.
            m_gateway.mapped_ports.push_back(port);
            return m_gateway.maps;
        }

    private:
        ScriptedGateway& m_gateway;
    };
};

TEST(EnvUpnp, WithoutAGatewayClientOnlyTheFailureFormsShow) {
    QLEnvChecker checker;  // the built-in "no gateway"
    QLEnvParam param;
    param.address1 = "192.0.2.1";
    // Starting from value 1 proves that the failure path resets it to 0 rather than leaving it
    // alone.
    QLEnvResult result{0, 1};
    checker.check_upnp_availability(result, &param);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, 0);
    param.address1.clear();
    result = QLEnvResult{0, 1};
    checker.check_upnp_availability(result, &param);
    EXPECT_EQ(result.error, -1);
    checker.check_upnp_availability(result, nullptr);
    EXPECT_EQ(result.error, -1);
}

TEST(EnvUpnp, TheGatewayStepThroughItsSeam) {
    auto gateway = std::make_shared<ScriptedGateway>();
    // The test keeps its own shared pointer to the gateway, so it can change the answers between
    // calls and read the records afterwards.
    QLEnvChecker checker(nullptr, gateway);
    QLEnvParam param;
    param.address1 = "192.0.2.7";
    QLEnvResult result;
    checker.check_upnp_availability(result, &param);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 1);
    EXPECT_EQ(gateway->mapped_ports, std::vector<std::uint16_t>{15004});
    EXPECT_EQ(gateway->released, 1);  // the mapping is removed again
    EXPECT_EQ(gateway->destination.family, NETC_AF_INET4);
    EXPECT_EQ(gateway->destination.addr[3], 7);

    // A refused mapping is an answer, not a failure: error stays 0 and value is 0. The mapper is
    // destroyed in this case too, which takes the running count from 1 to 2.
    gateway->maps = false;
    checker.check_upnp_availability(result, &param);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(gateway->released, 2);

    // With no gateway, setup() returns null and the check reports error -1. That is what tells
    // this case apart from the refusal above, as value is 0 in both.
    gateway->found = false;
    checker.check_upnp_availability(result, &param);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, 0);
}

}  // namespace
