/*
 * Hands addresses to the desktop through GLib and asks the session's file manager to select a
 * file. A show request turns the path into addresses for the file and its folder, then makes an
 * asynchronous bus call that ends in onShowItems. If there is no bus, or the call fails, the
 * folder's address goes to platformOpenWithDefaultHandler instead. Each of these ways ends in
 * finish, which reports the outcome to the caller.
 */
#include "PlatformDesktop.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace VELTRANO {

namespace {

// A file manager that has not replied after 5 seconds counts as failed, and the folder is opened
// instead.
constexpr int kFileManagerTimeoutMs = 5000;

struct ShowRequest {
    std::string folder_uri;
    std::function<void(bool)> done;
};

void finish(const ShowRequest& request, bool shown) {
    if (request.done) {
        request.done(shown);
    }
}

void onShowItems(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the request released to the bus call, so it is freed on both ways out.
    std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        finish(*request, true);
        return;
    }
    g_clear_error(&error);
    // No file manager on the bus: the folder, which opens in whatever browses folders.
    finish(*request, platformOpenWithDefaultHandler(request->folder_uri));
}

}  // namespace

bool platformOpenWithDefaultHandler(const std::string& uri) {
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    g_clear_error(&error);
    return launched != FALSE;
}

void platformShowFileInFolder(const std::string& path, std::function<void(bool shown)> done) {
    auto request = std::make_unique<ShowRequest>();
    request->done = std::move(done);
    // `done` runs here before the function returns, so a caller must be ready for it during the
    // call itself.
    if (!g_path_is_absolute(path.c_str())) {
        finish(*request, false);
        return;
    }
    char* file_uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    char* folder = g_path_get_dirname(path.c_str());
    char* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
    g_free(folder);
    if (file_uri == nullptr || folder_uri == nullptr) {
        // Either address may be the null one; g_free ignores null.
        g_free(file_uri);
        g_free(folder_uri);
        finish(*request, false);
        return;
    }
    request->folder_uri = folder_uri;
    g_free(folder_uri);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        g_free(file_uri);
        const bool opened = platformOpenWithDefaultHandler(request->folder_uri);
        finish(*request, opened);
        return;
    }
    // The array needs its null end because the "^as" format reads strings up to it. g_variant_new
    // copies them, so file_uri can be freed while the call is still pending.
    const char* uris[] = {file_uri, nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &onShowItems,
                           request.release());
    g_free(file_uri);
    g_object_unref(bus);
}

}  // namespace VELTRANO
