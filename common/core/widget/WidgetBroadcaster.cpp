/*
 * Passes widget changes to the engine, either directly or by way of the platform's main-thread
 * request. The binder overloads cast to `QLWidget` and forward, so a failed cast arrives as null
 * and is dropped there.
 */
#include "WidgetBroadcaster.h"

#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>

namespace VELTRANO {

void WidgetBroadcaster::post(QLWidgetBinder* widget, const std::string& entity_id) {
    post(dynamic_cast<QLWidget*>(widget), entity_id);
}

void WidgetBroadcaster::post(QLWidget* widget, const std::string& entity_id) {
    if (widget == nullptr) {
        return;
    }
    try {
        // A null `app` also fails this cast, so a widget without an engine is skipped.
        if (auto* engine = dynamic_cast<QLApp_*>(widget->app)) {
            engine->notify_to_ui(widget->widget_id, widget->panel_id, entity_id);
        }
    } catch (...) {
        // An announcement that fails is lost; the pages read the widget again on their next request.
    }
}

void WidgetBroadcaster::postOnMainThread(QLWidgetBinder* widget, const std::string& entity_id) {
    postOnMainThread(dynamic_cast<QLWidget*>(widget), entity_id);
}

void WidgetBroadcaster::postOnMainThread(QLWidget* widget, const std::string& entity_id) {
    if (widget != nullptr) {
        PlatformWidgetBroadcaster::requestMainThreadPost(widget, entity_id);
    }
}

}  // namespace VELTRANO
