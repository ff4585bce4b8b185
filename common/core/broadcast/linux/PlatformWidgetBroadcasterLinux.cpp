#include "PlatformWidgetBroadcasterLinux.h"

#include <MainQueue.h>
#include <WidgetBroadcaster.h>

#include <atomic>
#include <cstdint>

namespace VELTRANO {

namespace {

// One byte for the whole process; 0 until the engine model has initialised the engine.
std::atomic<uint8_t> g_widget_broadcasting{0};
// Counts the times broadcasting went off: a widget posted before a restart is gone even when the next core
// has turned broadcasting on again by the time its task runs.
std::atomic<uint64_t> g_widget_broadcasting_ends{0};

}  // namespace

void PlatformWidgetBroadcasterLinux::setEnabled(bool enabled) {
    if (g_widget_broadcasting.exchange(enabled ? 1 : 0) != 0 && !enabled) {
        g_widget_broadcasting_ends.fetch_add(1);
    }
}

bool PlatformWidgetBroadcasterLinux::isEnabled() {
    return g_widget_broadcasting.load() != 0;
}

void PlatformWidgetBroadcasterLinux::postOnMainThread(QLWidgetBinder* widget, const std::string& entity_id) {
    // Read before the look at the switch, so that an end between the two drops the task.
    const uint64_t ends = g_widget_broadcasting_ends.load();
    if (!isEnabled()) {
        return;
    }
    try {
        const std::shared_ptr<MainQueue> queue = MainQueue::current();
        if (queue && queue->isMainThread()) {
            WidgetBroadcaster::post(widget, entity_id);
            return;
        }
        if (queue) {
            queue->post([widget, entity = entity_id, ends] {
                // The widget may be gone once broadcasting is off: test again before touching it.
                if (isEnabled() && g_widget_broadcasting_ends.load() == ends) {
                    WidgetBroadcaster::post(widget, entity);
                }
            });
        }
    } catch (...) {
        // A lost announcement only delays the page's view of the widget until its next read.
    }
}

}  // namespace VELTRANO
