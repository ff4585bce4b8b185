#pragma once
// Fakes at the checker model's boundaries: scripted measurements (the network and CPU tests have their
// own tests against stand-ins), an audio driver that records what the checker asks of it, and a log
// context that records the usage events it is given.

#include <IQLAppAudioDriver.h>
#include <ILogContext.h>
#include <QLEnvChecker.h>
#include <QLWgtUndef.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace envtest {

/** Measurements with fixed answers; counts the calls and keeps the line-speed sequence numbers. */
class ScriptedChecker final : public qlenv::QLEnvChecker {
public:
    // Each pair is a status, 0 or -1 for a failure, followed by the measured value. The mutex does
    // not cover a test's own writes to these fields, so change them only while no check is
    // running.
    qlenv::QLEnvResult ipv4{0, 1};
    qlenv::QLEnvResult ipv6{0, 1};
    qlenv::QLEnvResult nat{0, 0};
    qlenv::QLEnvResult upnp{-1, 0};
    qlenv::QLEnvResult line{0, 30};
    qlenv::QLEnvResult cpu{0, 600};

    void check_reachability(qlenv::QLEnvResult& result, const qlenv::QLEnvParam* param) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One method serves both protocols and tells them apart by "v6" in the URI, so the
        // configured IPv6 address must contain it and the IPv4 one must not. A null parameter
        // counts as IPv4.
        const bool is_v6 = param != nullptr && param->uri.find("v6") != std::string::npos;
        ++(is_v6 ? m_ipv6_calls : m_ipv4_calls);
        result = is_v6 ? ipv6 : ipv4;
    }
    void check_upnp_availability(qlenv::QLEnvResult& result, const qlenv::QLEnvParam* param) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_upnp_destination = param != nullptr ? param->address1 : std::string();
        result = upnp;
    }
    void check_nat_type(qlenv::QLEnvResult& result, const qlenv::QLEnvParam*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        result = nat;
    }
    void check_network_performance(qlenv::QLEnvResult& result, const qlenv::QLEnvParam* param) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // 9999 marks a call without parameters; it lies outside the expected sequence of -5 to 24,
        // so such a call shows up in the comparison.
        m_sequences.push_back(param != nullptr ? param->sequence : 9999);
        result = line;
    }
    void check_cpu_performance(qlenv::QLEnvResult& result, const qlenv::QLEnvParam*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_cpu_calls;
        result = cpu;
    }

    int ipv4Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ipv4_calls;
    }
    int ipv6Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ipv6_calls;
    }
    int cpuCalls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cpu_calls;
    }
    std::vector<int> sequences() const {
        // Returns a copy made under the lock, so the caller can compare it while further checks
        // append.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sequences;
    }
    std::string upnpDestination() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_upnp_destination;
    }

private:
    mutable std::mutex m_mutex;
    int m_ipv4_calls = 0;
    int m_ipv6_calls = 0;
    int m_cpu_calls = 0;
    std::vector<int> m_sequences;
    std::string m_upnp_destination;
};

/** A driver that only records: its id, buffer size and interval log are set by the test. */
class RecordingDriver final : public IQLAppAudioDriver {
public:
    std::int32_t name_id = 20;
    QLAudioDriverConfig config;
    // Three different values, so that a mix-up of minimum, maximum and spread shows in the usage
    // event.
    unsigned interval_min = 2;
    unsigned interval_max = 4;
    double interval_spread = 12.5;
    // One list for all recorded calls, which keeps their order relative to each other. Initialize,
    // Finalize, SetPreference and the other methods that do not append leave no trace here.
    std::vector<std::string> calls;

    QLWidgetBinder* Target(int) override { return QLAppWidgetUndefined(); }
    const char* DriverName() const override { return "recording"; }
    std::int32_t DriverNameID() const override { return name_id; }
    bool IsAvailable() override { return true; }
    void SetContext(QLApp*, RTP_SES_CTX*) override {}
    bool Initialize() override { return true; }
    void Finalize() override {}
    void Detect() override { calls.push_back("Detect"); }
    bool Start() override {
        calls.push_back("Start");
        return true;
    }
    void Stop() override { calls.push_back("Stop"); }
    // Stays false even after Start, so code under test cannot learn from this driver whether it is
    // running.
    bool IsRunning() override { return false; }
    void GetPreference(QLAudioDriverConfig& out) override { out = config; }
    void SetPreference(const QLAudioDriverConfig&) override {}
    void LoadDefaults() override {}
    void SetViewState(QL_VIEW_STATE state) override {
        calls.push_back("SetViewState " + std::to_string(state));
    }
    void UpdateInfo() override {}
    void GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) override {
        minimum = interval_min;
        maximum = interval_max;
        spread = interval_spread;
    }
};

/** Records every usage event while "logging" is on. Main thread. */
class RecordingLogContext final : public VELTRANO::ILogContext {
public:
    bool enabled = true;
    // Mutable because sendLog is const in the interface.
    mutable std::vector<evtlog::EVENT_LOG> events;

    bool isEnabledLog() const override { return enabled; }
    std::string getAccountLogId() const override { return std::string(); }
    void setAccountLogId(const std::string&) override {}
    void activateLogger() override {}
    // Records without looking at `enabled`, so an event sent although logging is off still appears
    // and fails the test that expects none.
    void sendLog(evtlog::EVENT_LOG& event) const override { events.push_back(event); }
    void flushLogs() override {}
};

/** Holds the worker at the start of chosen tests until released. */
class WorkerGate {
public:
    // Call it before the run starts; a test that has already passed onTest is not held afterwards.
    // Only one type can be held at a time.
    void holdType(std::int32_t type) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold_type = type;
    }
    // Blocks the calling thread when the type matches. Once released, the gate stays open, so a
    // second test of the same type passes straight through.
    void onTest(std::int32_t type) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (type != m_hold_type || m_released) {
            return;
        }
        m_entered = true;
        m_changed.notify_all();
        // Waiting gives up the mutex, which release() and entered() need. The predicate keeps a
        // spurious wake-up from letting the test go early.
        m_changed.wait(lock, [this] { return m_released; });
    }
    bool entered() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    // Must be called before anything waits for the held thread to end; the fixture's TearDown
    // therefore does it first, which also covers a test that failed while holding.
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int32_t m_hold_type = -1;
    bool m_entered = false;
    bool m_released = false;
};

}  // namespace envtest
