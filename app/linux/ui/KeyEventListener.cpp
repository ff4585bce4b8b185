/*
 * Wraps content in an input-only, focusable event box and passes its key signals to two handlers,
 * whose bool becomes the signal's answer: TRUE ends the event's journey, FALSE lets it go on.
 */
#include "KeyEventListener.h"

#include <gtk/gtk.h>

#include <utility>

namespace VELTRANO2 {

KeyEventListener::KeyEventListener(Handler key_down, Handler key_up)
    : m_widget(gtk_event_box_new()), m_key_down(std::move(key_down)), m_key_up(std::move(key_up)) {
    g_object_ref_sink(m_widget);
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_widget), FALSE);
    gtk_widget_set_can_focus(m_widget, TRUE);
    gtk_widget_add_events(m_widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    g_signal_connect(m_widget, "key-press-event", G_CALLBACK(&KeyEventListener::onKeyPress), this);
    g_signal_connect(m_widget, "key-release-event", G_CALLBACK(&KeyEventListener::onKeyRelease), this);
}

KeyEventListener::~KeyEventListener() {
    // Disconnecting comes before the unref because a parent may still hold the widget and would
    // otherwise emit into a dead object.
    g_signal_handlers_disconnect_by_data(m_widget, this);
    g_object_unref(m_widget);
}

void KeyEventListener::takeFocus() {
    // An unparented widget is its own toplevel, and a detached tree ends in something that is no
    // window; both are left without a focus grab.
    if (gtk_widget_get_toplevel(m_widget) != m_widget &&
        gtk_widget_is_toplevel(gtk_widget_get_toplevel(m_widget))) {
        gtk_widget_grab_focus(m_widget);
    }
}

int KeyEventListener::onKeyPress(GtkWidget* /*widget*/, GdkEventKey* key, void* self) {
    const auto* listener = static_cast<KeyEventListener*>(self);
    // An empty handler counts as "not consumed".
    return listener->m_key_down && listener->m_key_down(*key) ? TRUE : FALSE;
}

int KeyEventListener::onKeyRelease(GtkWidget* /*widget*/, GdkEventKey* key, void* self) {
    const auto* listener = static_cast<KeyEventListener*>(self);
    return listener->m_key_up && listener->m_key_up(*key) ? TRUE : FALSE;
}

}  // namespace VELTRANO2
