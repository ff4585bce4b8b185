#pragma once

#include <ChildProcess.h>

#include <memory>
#include <string>

namespace veltrano::test {

/**
 * python3-dbusmock's logind template on a private dbus-daemon at `socket`, which programs take for the
 * system bus when DBUS_SYSTEM_BUS_ADDRESS names `address()`. Both processes end with the object.
 * `isAvailable` says whether python3-dbusmock is installed at all.
 */
class FakeSystemLogind {
public:
    static bool isAvailable();

    explicit FakeSystemLogind(const std::string& socket);
    ~FakeSystemLogind();
    FakeSystemLogind(const FakeSystemLogind&) = delete;
    FakeSystemLogind& operator=(const FakeSystemLogind&) = delete;
    FakeSystemLogind(FakeSystemLogind&&) = delete;
    FakeSystemLogind& operator=(FakeSystemLogind&&) = delete;

    const std::string& address() const { return m_address; }
    /** The number of inhibitors logind lists; -1 while it does not answer. Blocks up to 5 s. */
    int inhibitors() const;
    /** Sends logind's PrepareForSleep(going_to_sleep); false when the mock did not take the call. */
    bool prepareForSleep(bool going_to_sleep) const;

private:
    std::string m_address;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_logind;
    void* m_connection = nullptr;
};

}  // namespace veltrano::test
