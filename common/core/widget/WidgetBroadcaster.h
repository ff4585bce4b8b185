#pragma once

#include <QLWidget.h>
#include <QLWidgetBinder.h>

#include <string>

namespace VELTRANO {

/** Hands a changed widget to its engine, which tells its observers and the tool pages. Never throws. */
class WidgetBroadcaster final {
public:
    WidgetBroadcaster() = delete;

    /**
     * `QLApp::notify_to_ui` of the widget's engine with the widget's address and `entity_id`, on this
     * thread (the main thread). A null widget, one that is not a `QLWidget`, or one without an engine is
     * ignored.
     */
    static void post(QLWidgetBinder* widget, const std::string& entity_id);
    static void post(QLWidget* widget, const std::string& entity_id);

    /**
     * `post` on the main thread while widget broadcasting is enabled: at once on the main thread, else
     * queued (and dropped if broadcasting was switched off before it runs). Any thread.
     */
    static void postOnMainThread(QLWidgetBinder* widget, const std::string& entity_id);
    static void postOnMainThread(QLWidget* widget, const std::string& entity_id);
};

}  // namespace VELTRANO
