#pragma once
// The port-mapping client against the gateway stand-in on loopback: the socket layer, the local address
// 127.0.0.1, and the gateway and SSDP seams pointed at the stand-in, so nothing leaves the machine.

#include <IgdStandin.h>

#include <nsgm_md.h>
#include <nsgm_upnp.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <string>

namespace nsgm_upnp_test {

inline uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

inline netc_addr addr4(const char* text) {
    netc_addr a{};
    a.family = NETC_AF_INET4;
    const uint32_t v = ip(text);
    std::memcpy(a.addr, &v, 4);
    return a;
}

class UpnpLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(netc_initModule(), 0u);
        const netc_addr local = addr4("127.0.0.1");
        nsgm_md_set_local_addr(&local);
        nsgm_md_upnp_set_gateway_seam(ip("127.0.0.1"));
        // Until a stand-in starts, searches go to a loopback port nobody answers on.
        nsgm_md_upnp_set_ssdp_destination(ip("127.0.0.1"), 9);
    }

    void TearDown() override {
        (void)nsgm_upnp_release_all();
        m_igd.reset();
        nsgm_md_upnp_set_ssdp_destination(0, 0);
        nsgm_md_upnp_set_gateway_seam(0);
        nsgm_md_set_local_addr(nullptr);
        netc_endModule();
    }

    veltrano::test::IgdStandin& start(veltrano::test::IgdOptions options = {}) {
        m_igd = std::make_unique<veltrano::test::IgdStandin>(std::move(options));
        nsgm_md_upnp_set_ssdp_destination(ip("127.0.0.1"), m_igd->ssdpPort());
        return *m_igd;
    }

    nsgm_upnp_record* record(const char* target = "127.0.0.1") {
        const netc_addr t = addr4(target);
        nsgm_upnp_record* r = nullptr;
        EXPECT_EQ(nsgm_upnp_setup(&t, &r), 0u);
        return r;
    }

    veltrano::test::IgdStandin& igd() { return *m_igd; }

private:
    std::unique_ptr<veltrano::test::IgdStandin> m_igd;
};

}  // namespace nsgm_upnp_test
