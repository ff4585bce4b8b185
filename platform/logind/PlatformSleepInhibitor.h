#pragma once

#include <functional>
#include <string>

namespace VELTRANO {

/**
 * logind's "sleep" inhibitor in delay mode, and its `PrepareForSleep(b)` signal, on the system bus
 * (GIO reads `DBUS_SYSTEM_BUS_ADDRESS`). While the inhibitor is held, logind waits (up to its
 * InhibitDelayMaxSec) before suspending, which gives the owner time to leave cleanly; idle sleep is
 * not affected. Main thread: construct, call and destroy on the thread that iterates the default main
 * context, where the signal's handler also runs.
 */
class PlatformSleepInhibitor final {
public:
    /** `going_to_sleep` true before the suspend, false after the wake. */
    using PrepareForSleep = std::function<void(bool going_to_sleep)>;

    /** `who` and `why` are shown by `systemd-inhibit --list`. Nothing is asked of the bus yet. */
    PlatformSleepInhibitor(std::string who, std::string why, PrepareForSleep prepare);
    /** Releases the inhibitor and leaves the signal. */
    ~PlatformSleepInhibitor();
    PlatformSleepInhibitor(const PlatformSleepInhibitor&) = delete;
    PlatformSleepInhibitor& operator=(const PlatformSleepInhibitor&) = delete;
    PlatformSleepInhibitor(PlatformSleepInhibitor&&) = delete;
    PlatformSleepInhibitor& operator=(PlatformSleepInhibitor&&) = delete;

    /**
     * Takes the inhibitor (`Inhibit("sleep", who, why, "delay")`), joining the system bus and the
     * signal on first use. Blocks for the call (at most a few seconds). True when it is held, also
     * when it already was; false without a system bus or logind, with `error` (may be null) saying why.
     */
    bool take(std::string* error = nullptr);
    /** Closes the inhibitor's descriptor, which lets the suspend go on; nothing when none is held. */
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    bool connect(std::string* error);

    std::string m_who;
    std::string m_why;
    PrepareForSleep m_prepare;
    void* m_connection = nullptr;
    unsigned m_subscription = 0;
    int m_fd = -1;
};

}  // namespace VELTRANO
