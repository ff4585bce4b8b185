#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;

namespace VELTRANO2 {

/**
 * A focusable container that hands every key press and release it receives to its handlers; a handler
 * answering true consumes the key, otherwise the key travels on (to the window's own handling). It asks
 * for the keyboard focus once it is in a window (`takeFocus`). Main thread.
 */
class KeyEventListener final {
public:
    using Handler = std::function<bool(const GdkEventKey& key)>;

    KeyEventListener(Handler key_down, Handler key_up);
    ~KeyEventListener();
    KeyEventListener(const KeyEventListener&) = delete;
    KeyEventListener& operator=(const KeyEventListener&) = delete;
    KeyEventListener(KeyEventListener&&) = delete;
    KeyEventListener& operator=(KeyEventListener&&) = delete;

    /** A GtkEventBox (input only) to put the listened-to content in. */
    GtkWidget* widget() const { return m_widget; }
    /** Takes the keyboard focus when the widget is in a window; nothing otherwise. */
    void takeFocus();

private:
    static int onKeyPress(GtkWidget* widget, GdkEventKey* key, void* self);
    static int onKeyRelease(GtkWidget* widget, GdkEventKey* key, void* self);

    GtkWidget* m_widget = nullptr;
    Handler m_key_down;
    Handler m_key_up;
};

}  // namespace VELTRANO2
