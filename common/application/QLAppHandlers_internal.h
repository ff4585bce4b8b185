#pragma once

// How the plain widget handlers of the engine's panels reach the engine: through the widget's app
// pointer, and only when a `QLApp_` stands behind it.

#include "QLAppEngine.h"
#include "QLAppHandlers.h"

#include <QLWidget.h>

/** The engine behind a widget, or null when the widget has none or another kind of app. */
inline QLApp_* QLAppEngineOf(const QLWidget* widget) {
    return widget != nullptr ? dynamic_cast<QLApp_*>(widget->app) : nullptr;
}

/** Calls the engine member `Member` with the widget and the action's arguments; nothing without an engine. */
template <auto Member, typename Widget, typename... Args>
void QLAppForward(Widget* widget, Args&&... args) {
    if (QLApp_* engine = QLAppEngineOf(widget)) {
        (engine->*Member)(widget, std::forward<Args>(args)...);
    }
}

/** The display-table row at `index`, or null outside the table. */
template <typename Rows>
const auto* QLAppRowAt(const Rows& rows, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < rows.size()
               ? &rows[static_cast<std::size_t>(index)]
               : nullptr;
}
