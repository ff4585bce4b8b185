// The manager against the protocol stand-in running as a program of its own.
#include "NsgmManagerFixture.h"

#include <ChildProcess.h>
#include <DeploymentParams.h>
#include <netc.h>
#include <vtinternallog.h>

#include <cstring>

namespace nsgm_manager_test {
namespace {

TEST(NsgmProgramTest, JoinsThroughTheStandinProgram) {
    qlconstparam::setDeploymentFile(Pki::instance().deploymentFile());
    veltrano::test::ChildProcess server({RENDEZVOUS_PROTOCOL_STANDIN, "--cert",
                                         Pki::instance().serverCert().cert_path, "--key",
                                         Pki::instance().serverCert().key_path});
    // The first line tells which port the program listens on. Waiting for the line end makes sure
    // the number is complete before it is read.
    ASSERT_TRUE(server.waitForOutput("\n")) << server.output();
    const std::string first_line = server.output().substr(0, server.output().find('\n'));
    ASSERT_EQ(first_line.rfind("port ", 0), 0u) << first_line;
    // Skips the five characters of "port ", whose presence the assertion above has established.
    const auto port = static_cast<uint16_t>(std::stoul(first_line.substr(5)));
    server.writeLine("hint 5000");
    // The acknowledgement must arrive before the join, so that the hint is in place when the
    // manager's messages come in; the status further down is expected to carry it.
    ASSERT_TRUE(server.waitForOutput("ok hint"));

    Recorder::instance().reset();
    ASSERT_EQ(netc_initModule(), 0u);
    if (getenv("NSGM_DEBUG_LOG") != nullptr) {
        VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
        VELTRANO::IVTInternalLog::getSingletonInstance()->start(getenv("NSGM_DEBUG_LOG"));
    }
    const netc_addr local = processLoopback();
    // Set before the module starts, since that is when it binds its port.
    nsgm_md_set_local_addr(&local);
    ASSERT_EQ(nsgm_InitModule(), 0u);
    nsgm_group_param p{};
    p.server = endpoint("127.0.0.1", port);
    std::strcpy(p.server_name, kServerName.c_str());
    p.realm_id = kRealm;
    std::strcpy(p.group_name, "program");
    std::strcpy(p.member_text, "me");
    p.port_count = 1;
    p.result_cb = Recorder::onResult;
    p.event_cb = Recorder::onEvent;
    // Static, so the pointer handed over in the parameters stays good for the rest of the run.
    static const netc_endpoint kNoPortCheck[2] = {};
    p.portcheck_servers = kNoPortCheck;
    const uint32_t handle = nsgm_CreateHandle(&p);
    // Handles and error codes share one return value; anything below the handle count is a handle.
    ASSERT_LT(handle, NSGM_HANDLE_COUNT);
    ASSERT_EQ(nsgm_Join(handle), 0u);
    // The join only starts above, and its result arrives through the callback. The outcome of the
    // wait is kept rather than asserted here, because a fatal failure would leave the test with
    // the module still running.
    const bool joined = Recorder::instance().waitFor(
        [&] { return !Recorder::instance().results(handle, NSGM_FNCD_JOIN).empty(); });
    nsgm_join_status status{};
    // Read while the module is still up, and judged only after the shutdown.
    const uint32_t status_result = nsgm_GetJoinStatus(handle, &status);
    EXPECT_EQ(nsgm_EndModule(), 0u);
    netc_endModule();
    nsgm_md_set_local_addr(nullptr);
    ASSERT_TRUE(joined);
    EXPECT_EQ(Recorder::instance().results(handle, NSGM_FNCD_JOIN)[0].value, 0u) << server.output();
    ASSERT_EQ(status_result, 0u);
    EXPECT_EQ(status.alive_hint, 5000u);
    const std::string main_port = std::to_string(nsgm_test_main_port());
    // Each record gives the sender's port, the message type and its size: an enter message of 428
    // bytes, which is the size without group data, and a port registration of 204.
    EXPECT_TRUE(server.waitForOutput("record " + main_port + " 3 428")) << server.output();
    EXPECT_TRUE(server.waitForOutput("record " + main_port + " 6 204")) << server.output();
    server.writeLine("quit");
    Recorder::instance().reset();
}

}  // namespace
}  // namespace nsgm_manager_test
