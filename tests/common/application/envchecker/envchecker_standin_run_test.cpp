// Whole runs of the checker with its real measurements against the local stand-ins: the endpoints and
// the parameter file come from the deployment settings, the port-check servers play a port-preserving
// NAT, and no gateway client is plugged in (UPnP shows its failure form).

#include "EnvCheckerFixture.h"

#include <EnvCheckerStandins.h>
#include <PrivateNetwork.h>

#include <netc.h>

#include <memory>
#include <string>
#include <vector>

namespace envtest {
namespace {

// The check ports are fixed: another test program holding one would move every port this one sees.
[[maybe_unused]] const bool kPrivateNetwork = veltrano_test::usePrivateNetwork();

using namespace qlenv;
using veltrano::standin::EnvFamily;
using veltrano::standin::PortRule;

class EnvCheckerStandinRun : public EnvCheckerTest {
protected:
    void SetUp() override {
        EnvCheckerTest::SetUp();
        m_standins = std::make_unique<veltrano::standin::EnvCheckerStandins>();
        m_standins->startPortCheckServers(PortRule::identity(), PortRule::identity());
        ASSERT_EQ(netc_initModule(), 0u);
        model().setChecker(nullptr);  // the real measurements
        model().setWorkerPauses(std::chrono::milliseconds(100), std::chrono::milliseconds(10),
                                std::chrono::milliseconds(1000));
    }
    void TearDown() override {
        EnvCheckerTest::TearDown();
        netc_endModule();
        m_standins.reset();
    }
    /** The configuration as the engine gives it without a URI data source: every endpoint empty. */
    void initializeWithDefaults() {
        qlenv::IQLEnvCheckerModel::CONFIG_PRM prm = config();
        prm.rs4_uri.clear();
        prm.rs6_uri.clear();
        prm.linests_uri.clear();
        prm.upnp_destination.clear();
        prm.linests_prm_uri.clear();
        model().Initialize(prm);
        ASSERT_TRUE(pumpUntil([] { return model().hasLinestsPrm(); }));
    }
    std::unique_ptr<veltrano::standin::EnvCheckerStandins> m_standins;
};

TEST_F(EnvCheckerStandinRun, FullRunReachesEndWithEveryMeasurement) {
    initializeWithDefaults();
    EXPECT_EQ(model().config().upnp_destination, "127.0.0.1");
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    press(2);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END, std::chrono::seconds(60)));

    EXPECT_EQ(value(7), 1);
    EXPECT_EQ(value(8), 6);  // NAT 0, no gateway, IPv6 reachable
    const std::vector<std::int32_t> entries = widget(10)->IntList();
    ASSERT_EQ(entries.size(), 25u);
    for (const std::int32_t entry : entries) {
        EXPECT_GE(entry, 0);
        EXPECT_LE(entry, 100);
    }
    EXPECT_GE(value(13), 0);
    EXPECT_EQ(m_standins->service().countTargets("/calc_condition?seq=-5&send_time="), 1u);
    EXPECT_EQ(m_standins->service().countTargets("/calc_condition?seq=24&send_time="), 1u);
    EXPECT_EQ(m_standins->service().countTargets("/calc_condition"), 30u);
    EXPECT_EQ(m_standins->service().countTargets("/comm/static/calc_parameters.json"), 1u);
    ASSERT_EQ(m_log->events.size(), 1u);
    EXPECT_EQ(m_log->events[0].int_params.at("has_roompassword"), 6);
}

TEST_F(EnvCheckerStandinRun, UnreachableIpv4WaitsThenPassesOnRecheck) {
    m_standins->service().setRootMode(EnvFamily::kIPv4, veltrano::standin::RootMode::kNotFound);
    initializeWithDefaults();
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4UNAVL));
    m_standins->service().setRootMode(EnvFamily::kIPv4, veltrano::standin::RootMode::kOk);
    press(1);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
}

TEST_F(EnvCheckerStandinRun, ParameterFileWithTryZeroSendsOnlyThePretries) {
    m_standins->service().setParametersBody(
        R"({"limit":{"delay":100},"threshold":{"avg_low":40,"avg_high":70,"stddev_low":10,"stddev_high":50},)"
        R"("count":{"pretry":2,"try":0}})");
    initializeWithDefaults();
    EXPECT_EQ(model().linestsPrm().try_count, 0);
    EXPECT_EQ(model().linestsPrm().pretry_count, 2);
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    press(2);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_AUDTYPECHECK, std::chrono::seconds(60)));
    EXPECT_TRUE(widget(10)->IntList().empty());
    EXPECT_EQ(value(9), 1);
    EXPECT_EQ(m_standins->service().countTargets("/calc_condition"), 2u);
}

TEST_F(EnvCheckerStandinRun, ParameterFileWithOnlyALimitKeepsTheOtherDefaults) {
    m_standins->service().setParametersBody(R"({"limit":{"delay":150}})");
    initializeWithDefaults();
    QLEnvLinestsPrm expected;
    expected.limit_ms = 150;
    EXPECT_EQ(model().linestsPrm(), expected);
}

}  // namespace
}  // namespace envtest
