/*
 * Holds logind's delay lock as a file descriptor and passes its sleep signal on to a callback.
 * Taking the lock first joins the system bus and subscribes, once per object, then keeps the
 * descriptor that logind hands back. Releasing closes only that descriptor: connection and
 * subscription stay, so the callback still hears of the wake and the lock can be taken again.
 */
#include "PlatformSleepInhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <unistd.h>

namespace VELTRANO {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr int kCallTimeout_ms = 5000;

// Consumes `error`: it is freed even when `out` is null, so a caller must not touch it afterwards.
// With a GError the text reads "no system bus: <message>", without one just "no system bus".
void setError(std::string* out, GError* error, const char* what) {
    if (out != nullptr) {
        *out = std::string(what) + (error != nullptr ? std::string(": ") + error->message : std::string());
    }
    if (error != nullptr) {
        g_error_free(error);
    }
}

}  // namespace

PlatformSleepInhibitor::PlatformSleepInhibitor(std::string who, std::string why, PrepareForSleep prepare)
    : m_who(std::move(who)), m_why(std::move(why)), m_prepare(std::move(prepare)) {}

PlatformSleepInhibitor::~PlatformSleepInhibitor() {
    release();
    if (m_connection != nullptr) {
        // The handler holds a bare `this`, so the subscription has to end before the object does;
        // the connection is needed for that and is dropped last.
        if (m_subscription != 0) {
            g_dbus_connection_signal_unsubscribe(G_DBUS_CONNECTION(m_connection), m_subscription);
        }
        g_object_unref(m_connection);
    }
}

bool PlatformSleepInhibitor::connect(std::string* error) {
    // An existing connection also means an existing subscription; subscribing again would call
    // m_prepare twice per signal.
    if (m_connection != nullptr) {
        return true;
    }
    GError* failure = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &failure);
    if (connection == nullptr) {
        setError(error, failure, "no system bus");
        return false;
    }
    m_connection = connection;
    // The sender is logind's well-known name: the bus resolves it to its owner for us.
    m_subscription = g_dbus_connection_signal_subscribe(
        connection, kLogind, kManager, "PrepareForSleep", kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer self) {
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
                return;
            }
            // g_variant_get writes a gboolean, which is int-sized; a C++ bool here would be
            // overrun.
            gboolean going_to_sleep = FALSE;
            g_variant_get(parameters, "(b)", &going_to_sleep);
            auto* inhibitor = static_cast<PlatformSleepInhibitor*>(self);
            if (inhibitor->m_prepare) {
                inhibitor->m_prepare(going_to_sleep != FALSE);
            }
        },
        this, nullptr);
    return true;
}

bool PlatformSleepInhibitor::take(std::string* error) {
    if (m_fd >= 0) {
        return true;
    }
    if (!connect(error)) {
        return false;
    }
    GError* failure = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        G_DBUS_CONNECTION(m_connection), kLogind, kManagerPath, kManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", m_who.c_str(), m_why.c_str(), "delay"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeout_ms, nullptr, &fds, nullptr, &failure);
    if (reply == nullptr) {
        setError(error, failure, "logind refused the inhibitor");
        return false;
    }
    // The reply carries only an index; the descriptor itself travels beside it in `fds`.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The list hands out a duplicate, so m_fd stays open after the list is freed and is this
    // object's to close.
    const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, &failure) : -1;
    if (fds != nullptr) {
        g_object_unref(fds);
    }
    if (fd < 0) {
        setError(error, failure, "logind gave no descriptor");
        return false;
    }
    m_fd = fd;
    return true;
}

void PlatformSleepInhibitor::release() {
    if (m_fd >= 0) {
        (void)::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace VELTRANO
