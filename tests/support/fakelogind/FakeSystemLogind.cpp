/*
 * Runs a private message bus, a mocked logind on it and a client connection of its own, in that
 * order, since each needs the one before. Queries and signals are blocking calls over that
 * connection. If startup fails, the connection stays null and the methods report -1 or false.
 */
#include "FakeSystemLogind.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace veltrano::test {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";

}  // namespace

bool FakeSystemLogind::isAvailable() {
    return std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") == 0;
}

FakeSystemLogind::FakeSystemLogind(const std::string& socket) : m_address("unix:path=" + socket) {
    m_bus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address", "--address=" + m_address});
    // The printed address shows that the daemon is listening. Without it neither the mock nor the
    // connection is started.
    if (!m_bus->waitForOutput("unix:", std::chrono::seconds(30))) {
        return;
    }
    m_logind = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
        std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + m_address});
    // The message bus flag makes GDBus register with the daemon, which must happen before it
    // routes calls. A failure leaves null.
    m_connection = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

FakeSystemLogind::~FakeSystemLogind() {
    if (m_connection != nullptr) {
        g_object_unref(m_connection);
    }
    // The mock ends before the bus it is connected to.
    m_logind.reset();
    m_bus.reset();
}

int FakeSystemLogind::inhibitors() const {
    if (m_connection == nullptr) {
        return -1;
    }
    GVariant* reply = g_dbus_connection_call_sync(static_cast<GDBusConnection*>(m_connection), kLogind, kPath,
                                                  "org.freedesktop.login1.Manager", "ListInhibitors", nullptr,
                                                  G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                  nullptr, nullptr);
    // Also the result while the mock is still starting and does not own its name yet, so a caller
    // can poll until the count is 0 or more.
    if (reply == nullptr) {
        return -1;
    }
    GVariant* list = g_variant_get_child_value(reply, 0);
    const int count = static_cast<int>(g_variant_n_children(list));
    g_variant_unref(list);
    g_variant_unref(reply);
    return count;
}

bool FakeSystemLogind::prepareForSleep(bool going_to_sleep) const {
    if (m_connection == nullptr) {
        return false;
    }
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&arguments, "v", g_variant_new_boolean(going_to_sleep ? TRUE : FALSE));
    GVariant* reply = g_dbus_connection_call_sync(
        static_cast<GDBusConnection*>(m_connection), kLogind, kPath, "org.freedesktop.DBus.Mock",
        "EmitSignal",
        g_variant_new("(sssav)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", &arguments),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace veltrano::test
