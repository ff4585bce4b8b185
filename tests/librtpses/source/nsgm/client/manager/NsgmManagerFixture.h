#pragma once
// Fixture of the NAT-traversal manager's tests: the socket layer, the manager on the manual clock and a
// per-process loopback address, the rendezvous stand-in with its group protocol on 127.0.0.1, and a
// recorder of the manager's callbacks and usage events.

#include <nsgm.h>
#include <nsgm_internal.h>
#include <nsgm_md.h>

#include <RendezvousProtocol.h>
#include <RendezvousStandin.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nsgm_manager_test {

inline constexpr auto kDeadline = std::chrono::seconds(20);
inline constexpr uint32_t kStartTick = 4000000;  // a multiple of 40: the port counter starts at 15004
inline constexpr uint32_t kRealm = 7;
inline const std::string kServerName = "rendezvous.test";

/** One callback or usage event, copied out of the manager's thread. */
struct Recorded {
    enum Kind { kResult, kEvent, kUsage } kind;
    uint32_t handle = 0;
    uint32_t code = 0;    // NSGM_FNCD or NSGM_EVCD; usage: the kind
    uint32_t value = 0;   // result; usage: the error code
    uint32_t sender = 0;  // data events: the sender; member events: the member id
    std::vector<uint8_t> data;
    bool from_other_group = false;
    std::string other_group;
    std::string sender_text;
    std::string module;  // usage: target_module
};

/** Process-wide recorder (the callbacks carry no user pointer). */
class Recorder {
public:
    static Recorder& instance();
    static void onResult(uint32_t handle, NSGM_FNCD what, uint32_t result);
    static void onEvent(uint32_t handle, NSGM_EVCD event, void* data);

    void reset();
    std::vector<Recorded> all() const;
    std::vector<Recorded> results(uint32_t handle, uint32_t what) const;
    std::vector<Recorded> events(uint32_t handle, uint32_t event) const;
    std::vector<Recorded> usage() const;
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDeadline) const;
    /** Runs inside every callback, on the manager thread, before it is recorded (null: none). */
    void setHook(std::function<void(const Recorded&)> hook);
    void add(const Recorded& r);

private:
    mutable std::mutex m_mutex;
    std::vector<Recorded> m_all;
    std::function<void(const Recorded&)> m_hook;
};

/** The test CA, a certificate for the stand-in and the deployment file that trusts it (once per process). */
class Pki {
public:
    static Pki& instance();
    const veltrano::test::TestCertificate& serverCert() const { return m_cert; }
    const std::string& deploymentFile() const { return m_deployment_file; }

private:
    Pki();
    veltrano_test::TempFolder m_folder{"nsgm-manager"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    veltrano::test::TestCertificate m_cert;
    std::string m_deployment_file;
};

/** This process's loopback address 127.0.0.x (x from the process id), so parallel test processes never
 *  compete for the manager's fixed port range. */
netc_addr processLoopback();
std::string processLoopbackText();

netc_endpoint endpoint(const std::string& address, uint16_t port);

class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /** Group parameters towards the stand-in. */
    nsgm_group_param param(const std::string& group, const std::string& text = "me") const;
    uint32_t create(const nsgm_group_param& p);
    /** Joins and waits for result_cb(handle, 2, 0). */
    void join(uint32_t handle);
    /** Waits for the n-th result of `what` on `handle` and returns its code (0xDEAD when none came). */
    uint32_t waitResult(uint32_t handle, uint32_t what, size_t n = 1);
    /** Advances the manual clock and waits for a whole loop turn on the new time. */
    void advance(uint32_t ms);
    /** Every record sent before now has reached the stand-in: a member list round trip on a joined handle. */
    void flush(uint32_t handle);
    uint32_t memberIdOf(const std::string& group, const std::string& text = "me") const;

    veltrano::standin::RendezvousProtocol m_protocol;
    std::unique_ptr<veltrano::standin::RendezvousStandin> m_standin;
    bool m_started = false;
    nsgm_member_list m_flush_list{};
};

}  // namespace nsgm_manager_test
