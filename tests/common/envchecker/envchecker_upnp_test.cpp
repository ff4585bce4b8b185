// The checker's UPnP step through the port-mapping client, against the gateway stand-in on loopback: what
// the check reports, and that it never leaves a mapping behind on the gateway.

#include "UpnpLoopbackFixture.h"

#include <QLEnvChecker.h>
#include <QLEnvUpnpGateway.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using nsgm_upnp_test::UpnpLoopbackTest;
using veltrano::test::IgdOptions;

class EnvCheckerUpnp : public UpnpLoopbackTest {
protected:
    qlenv::QLEnvResult check(const std::string& destination = "127.0.0.1") {
        // No test here expects a 7, so a field that the check forgot to write would show up.
        qlenv::QLEnvResult result{7, 7};
        qlenv::QLEnvParam param;
        param.address1 = destination;
        m_checker.check_upnp_availability(result, &param);
        return result;
    }

    // A NAT-PMP mapping request is 12 bytes long and ends in the requested lifetime, four bytes in
    // seconds. A lifetime of zero asks for the mapping to be removed, so last bytes 0, 0, 14, 16
    // (3600 s) make a request and four zeros a delete.
    static bool isNatPmpDelete(const std::vector<uint8_t>& bytes) {
        return bytes.size() == 12 && bytes[8] == 0 && bytes[9] == 0 && bytes[10] == 0 && bytes[11] == 0;
    }

    // Members are initialised in the order they are declared, so the gateway has to stay above the
    // checker that is built from it.
    std::shared_ptr<qlenv::QLEnvUpnpGateway> m_gateway = std::make_shared<qlenv::QLEnvUpnpGateway>();
    qlenv::QLEnvChecker m_checker{nullptr, m_gateway};
};

TEST_F(EnvCheckerUpnp, AMappingMadeOverUpnpIsReportedAndDeletedAgain) {
    auto& gw = start();
    const qlenv::QLEnvResult result = check();
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 1);

    const auto soap = gw.soapReceived();
    ASSERT_EQ(soap.size(), 2u);
    EXPECT_EQ(soap[0].action, "AddPortMapping");
    EXPECT_EQ(soap[0].args.at("NewInternalPort"), std::to_string(qlenv::kUpnpMappedPort));
    EXPECT_EQ(soap[0].args.at("NewProtocol"), "UDP");
    EXPECT_EQ(soap[1].action, "DeletePortMapping");
    // The delete must name the same external port as the add, otherwise the mapping would stay on
    // the gateway.
    EXPECT_EQ(soap[1].args.at("NewExternalPort"), soap[0].args.at("NewExternalPort"));
    EXPECT_TRUE(gw.upnpMappings().empty());
    // UPnP succeeded, so the NAT-PMP fallback must not have been tried.
    EXPECT_TRUE(gw.natPmpReceived().empty());
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
}

TEST_F(EnvCheckerUpnp, WhenUpnpRefusesNatPmpMapsAndIsDeletedAgain) {
    IgdOptions options;
    options.soap_refusals = 3;
    auto& gw = start(options);
    const qlenv::QLEnvResult result = check();
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 1);

    const auto pmp = gw.natPmpReceived();
    // Exactly one request to map and one to delete, in that order.
    ASSERT_EQ(pmp.size(), 2u);
    EXPECT_FALSE(isNatPmpDelete(pmp[0].bytes));
    EXPECT_TRUE(isNatPmpDelete(pmp[1].bytes));
    EXPECT_TRUE(gw.natPmpMappings().empty());
    EXPECT_TRUE(gw.upnpMappings().empty());
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
}

TEST_F(EnvCheckerUpnp, AGatewayThatMapsNothingIsReportedAsRefused) {
    IgdOptions options;
    // Far more refusals than the three that were enough for the fallback above, so UPnP does not
    // succeed on a later try.
    options.soap_refusals = 1000;
    options.natpmp_result = 2;  // not authorised
    auto& gw = start(options);
    const qlenv::QLEnvResult result = check();
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 0);
    // Shows that the gateway was really asked, so value 0 means a refusal and not a gateway that
    // was never contacted.
    EXPECT_FALSE(gw.soapReceived().empty());
    EXPECT_TRUE(gw.upnpMappings().empty());
    EXPECT_TRUE(gw.natPmpMappings().empty());
    EXPECT_EQ(nsgm_upnp_listed_count(), 0u);
}

TEST_F(EnvCheckerUpnp, WithoutAnIPv4DestinationNoGatewayIsAsked) {
    auto& gw = start();
    netc_addr v6{};
    v6.family = NETC_AF_INET6;
    v6.addr[15] = 1;  // ::1
    // The gateway is called directly here, because it has to turn down an IPv6 destination by
    // itself, with a null mapper.
    EXPECT_EQ(m_gateway->setup(v6), nullptr);

    const qlenv::QLEnvResult empty = check("");
    EXPECT_EQ(empty.error, -1);
    EXPECT_EQ(empty.value, 0);
    // Not even a discovery message went out, so both calls gave up before any network traffic
    // reached the gateway.
    EXPECT_TRUE(gw.ssdpReceived().empty());
    EXPECT_TRUE(gw.soapReceived().empty());
    EXPECT_TRUE(gw.natPmpReceived().empty());
}

}  // namespace
