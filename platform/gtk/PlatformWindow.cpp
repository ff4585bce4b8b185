/*
 * Wraps a GTK application and one window, and turns their C signals into std::function callbacks.
 * Each signal carries the wrapper's address as its data, so the destructors disconnect the
 * handlers before they let go of the GTK objects. PlatformApplication::run passes the addresses to
 * GLib as command-line arguments, and they come back through the "open" signal. The window holds
 * an overlay with one replaceable main child and a centred text label above it.
 */
#include "PlatformWindow.h"

#include <gtk/gtk.h>

namespace VELTRANO {

PlatformApplication::PlatformApplication(const std::string& application_id, Callbacks callbacks)
    : m_application(gtk_application_new(application_id.c_str(), G_APPLICATION_HANDLES_OPEN)),
      m_callbacks(std::move(callbacks)) {
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast; the object therefore arrives as `self` instead of by capture.
    g_signal_connect(m_application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* app = static_cast<PlatformApplication*>(self);
                         if (app->m_callbacks.activate) {
                             app->m_callbacks.activate();
                         }
                     }),
                     this);
    g_signal_connect(m_application, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* app = static_cast<PlatformApplication*>(self);
                         if (app->m_callbacks.shutdown) {
                             app->m_callbacks.shutdown();
                         }
                     }),
                     this);
    g_signal_connect(
        m_application, "open",
        G_CALLBACK(+[](GApplication* application, GFile** files, gint count, gchar*, gpointer self) {
            auto* app = static_cast<PlatformApplication*>(self);
            // With no open callback the launch is treated as a plain activation, so files given at
            // start do not leave the application without any response.
            if (!app->m_callbacks.open) {
                g_application_activate(application);
                return;
            }
            std::vector<std::string> uris;
            for (gint i = 0; i < count; ++i) {
                gchar* uri = g_file_get_uri(files[i]);
                if (uri != nullptr) {
                    uris.emplace_back(uri);
                    g_free(uri);
                }
            }
            app->m_callbacks.open(uris);
        }),
        this);
}

PlatformApplication::~PlatformApplication() {
    // Another holder may keep the GTK application alive past the unref, and a handler still
    // connected would then be called with a dangling `this`.
    g_signal_handlers_disconnect_by_data(m_application, this);
    g_object_unref(m_application);
}

int PlatformApplication::run(const char* program_name, const std::vector<std::string>& uris) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_name));
    for (const std::string& uri : uris) {
        argv.push_back(const_cast<char*>(uri.c_str()));
    }
    // The closing null is not counted: two addresses make four entries and an argument count of 3.
    // The pointers borrow from program_name and `uris`, which stay valid because g_application_run
    // returns only when the application ends.
    argv.push_back(nullptr);
    return g_application_run(G_APPLICATION(m_application), static_cast<int>(argv.size() - 1), argv.data());
}

void PlatformApplication::quit() {
    g_application_quit(G_APPLICATION(m_application));
}

void PlatformApplication::addTextAction(const std::string& name,
                                        std::function<void(const std::string&)> handler) {
    // The signal keeps the raw address of this function object. Holding it on the heap keeps that
    // address fixed when m_action_handlers grows and moves its elements.
    auto owned = std::make_unique<std::function<void(const std::string&)>>(std::move(handler));
    GSimpleAction* action = g_simple_action_new(name.c_str(), G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                         const auto* call = static_cast<std::function<void(const std::string&)>*>(data);
                         if (parameter != nullptr && *call) {
                             (*call)(g_variant_get_string(parameter, nullptr));
                         }
                     }),
                     owned.get());
    g_action_map_add_action(G_ACTION_MAP(m_application), G_ACTION(action));
    g_object_unref(action);  // the application holds it
    m_action_handlers.push_back(std::move(owned));
}

PlatformWindow::PlatformWindow(PlatformApplication& application, const std::string& title, int width,
                               int height, int min_width, int min_height,
                               std::function<void()> close_requested)
    : m_close_requested(std::move(close_requested)) {
    m_window = gtk_application_window_new(GTK_APPLICATION(application.native()));
    // Our own reference keeps m_window a valid object until the destructor, even if GTK destroys
    // the window earlier.
    g_object_ref(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    gtk_widget_set_size_request(m_window, min_width, min_height);
    m_overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
    m_label = gtk_label_new("");
    gtk_widget_set_halign(m_label, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_label, GTK_ALIGN_CENTER);
    // setMainChild calls gtk_widget_show_all, which would otherwise reveal the label while it has
    // no text.
    gtk_widget_set_no_show_all(m_label, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_label);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&PlatformWindow::onDelete), this);
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(&PlatformWindow::onActiveNotify), this);
}

PlatformWindow::~PlatformWindow() {
    // Comes first because destroying the window can still emit signals, which must not reach a
    // half-destroyed object.
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
    g_object_unref(m_window);
}

void PlatformWindow::setMainChild(GtkWidget* child) {
    // The overlay takes one main child, so the old one must leave first. Removal drops the
    // overlay's reference, so a caller that wants to use the old child again must hold its own.
    if (m_child != nullptr) {
        gtk_container_remove(GTK_CONTAINER(m_overlay), m_child);
    }
    m_child = child;
    if (child != nullptr) {
        gtk_container_add(GTK_CONTAINER(m_overlay), child);
    }
    // This shows the window as well as its contents, even when `child` is null.
    gtk_widget_show_all(m_window);
}

void PlatformWindow::showLabel(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(m_label), text.c_str());
    if (text.empty()) {
        gtk_widget_hide(m_label);
    } else {
        gtk_widget_show(m_label);
    }
}

void PlatformWindow::present() {
    gtk_window_present(GTK_WINDOW(m_window));
}

void PlatformWindow::destroy() {
    // Only hides: the widget lives on until the destructor, so the other methods still work and
    // present() can bring the window back.
    gtk_widget_hide(m_window);
}

bool PlatformWindow::isActive() const {
    return gtk_window_is_active(GTK_WINDOW(m_window)) != FALSE;
}

void PlatformWindow::contentSize(int* width, int* height) const {
    // Measures as gtk_window_resize does, so a size read here can be given back to setContentSize.
    gtk_window_get_size(GTK_WINDOW(m_window), width, height);
}

void PlatformWindow::setContentSize(int width, int height) {
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
}

void PlatformWindow::setActiveChanged(std::function<void(bool active)> changed) {
    m_active_changed = std::move(changed);
}

// Runs on both gain and loss of focus, so the callback is given the state read at that moment.
void PlatformWindow::onActiveNotify(void* /*window*/, void* /*property*/, void* self) {
    auto* window = static_cast<PlatformWindow*>(self);
    if (window->m_active_changed) {
        window->m_active_changed(window->isActive());
    }
}

// Returning TRUE stops GTK's default handling, which would destroy the window. Closing is thus
// only a request, and with no callback set the window simply stays open.
int PlatformWindow::onDelete(void* /*widget*/, void* /*event*/, void* self) {
    auto* window = static_cast<PlatformWindow*>(self);
    if (window->m_close_requested) {
        window->m_close_requested();
    }
    return TRUE;  // the owner destroys the window when it is done
}

}  // namespace VELTRANO
