// The manager's UPnP worker: its pool, releases through the engine's entry, and its end.

#include "UpnpLoopbackFixture.h"

#include <nsgm_md_upnp.h>

namespace nsgm_upnp_test {
namespace {

class UpnpWorkerTest : public UpnpLoopbackTest {
protected:
    void TearDown() override {
        nsgm_md_upnp_final();
        UpnpLoopbackTest::TearDown();
    }
};

TEST_F(UpnpWorkerTest, PoolHoldsOneHundredAndFourRequests) {
    ASSERT_EQ(nsgm_md_upnp_init(), 0u);
    EXPECT_EQ(nsgm_md_upnp_init(), 0xFFFFFFFFu);
    nsgm_md_upnp_hold(true);
    for (uint32_t i = 0; i < NSGM_MD_UPNP_POOL; ++i) {
        ASSERT_EQ(nsgm_md_upnp_release(nullptr), 0u) << i;
    }
    EXPECT_EQ(nsgm_md_upnp_pending(), NSGM_MD_UPNP_POOL);
    EXPECT_EQ(nsgm_md_upnp_release(nullptr), 0xFAEE0004u);
    int dummy = 0;
    EXPECT_EQ(nsgm_md_upnp_add_port_mapping(&dummy, 15100), 0xFAEE0004u);
    EXPECT_EQ(nsgm_md_upnp_add_port_mapping(nullptr, 15100), 0xFAEE0001u);
    EXPECT_EQ(nsgm_md_upnp_add_port_mapping(&dummy, 0), 0xFAEE0001u);
    nsgm_md_upnp_hold(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (nsgm_md_upnp_pending() != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(nsgm_md_upnp_pending(), 0u);
    EXPECT_EQ(nsgm_md_upnp_release(nullptr), 0u);
}

TEST_F(UpnpWorkerTest, ReleaseWithoutClientReleasesEverything) {
    auto& gw = start();
    nsgm_upnp_record* a = record();
    nsgm_upnp_record* b = record();
    uint16_t external = 0;
    // Without a worker the engine's release has nothing to do and sends nothing.
    EXPECT_EQ(nsgm_md_upnp_release(nullptr), 0u);
    ASSERT_EQ(nsgm_upnp_add_port_mapping(a, 15110, &external), 0u);
    ASSERT_EQ(nsgm_upnp_add_port_mapping(b, 15111, &external), 0u);
    ASSERT_EQ(gw.upnpMappings().size(), 2u);
    ASSERT_EQ(nsgm_md_upnp_init(), 0u);
    ASSERT_EQ(nsgm_md_upnp_release(nullptr), 0u);
    EXPECT_TRUE(gw.waitFor([&] { return gw.upnpMappings().empty() && nsgm_upnp_listed_count() == 0; }));
    EXPECT_EQ(gw.soapReceived().size(), 4u);
}

TEST_F(UpnpWorkerTest, ReleaseOfOneClientLeavesTheOthers) {
    auto& gw = start();
    nsgm_upnp_record* a = record();
    nsgm_upnp_record* b = record();
    uint16_t external = 0;
    ASSERT_EQ(nsgm_upnp_add_port_mapping(a, 15112, &external), 0u);
    ASSERT_EQ(nsgm_upnp_add_port_mapping(b, 15113, &external), 0u);
    ASSERT_EQ(nsgm_md_upnp_init(), 0u);
    ASSERT_EQ(nsgm_md_upnp_queue_release(a), 0u);
    EXPECT_TRUE(gw.waitFor([&] { return gw.upnpMappings() == std::vector<uint16_t>{15113}; }));
    EXPECT_EQ(nsgm_upnp_listed_count(), 1u);
}

TEST_F(UpnpWorkerTest, FinalRunsTheQueueThenReleasesAll) {
    auto& gw = start();
    nsgm_upnp_record* r = record();
    ASSERT_EQ(nsgm_md_upnp_init(), 0u);
    nsgm_md_upnp_hold(true);
    ASSERT_EQ(nsgm_md_upnp_add_port_mapping(r, 15120), 0u);
    nsgm_md_upnp_final();
    const auto soap = gw.soapReceived();
    ASSERT_EQ(soap.size(), 2u);
    EXPECT_EQ(soap[0].action, "AddPortMapping");
    EXPECT_EQ(soap[0].args.at("NewInternalPort"), "15120");
    EXPECT_EQ(soap[1].action, "DeletePortMapping");
    EXPECT_TRUE(gw.upnpMappings().empty());
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
    EXPECT_EQ(nsgm_md_upnp_add_port_mapping(r, 15121), 0xFAEE0003u);
    // Ended: the engine's release is a no-op again.
    EXPECT_EQ(nsgm_md_upnp_release(nullptr), 0u);
}

}  // namespace
}  // namespace nsgm_upnp_test
