#include "PlatformWidgetBroadcasterLinux.h"

#include <MainQueue.h>
#include <WidgetBroadcaster.h>

#include <atomic>
#include <cstdint>

namespace VELTRANO {

namespace {

// One byte for the whole process; 0 until the engine model has initialised the engine.
std::atomic<uint8_t> g_widget_broadcasting{0};

}  // namespace

void PlatformWidgetBroadcasterLinux::setEnabled(bool enabled) {
    g_widget_broadcasting.exchange(enabled ? 1 : 0);
}

bool PlatformWidgetBroadcasterLinux::isEnabled() {
    return g_widget_broadcasting.load() != 0;
}

void PlatformWidgetBroadcasterLinux::postOnMainThread(QLWidgetBinder* widget, const std::string& entity_id) {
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
            queue->post([widget, entity = entity_id] {
                // The widget may be gone once broadcasting is off: test again before touching it.
                if (isEnabled()) {
                    WidgetBroadcaster::post(widget, entity);
                }
            });
        }
    } catch (...) {
        // A lost announcement only delays the page's view of the widget until its next read.
    }
}

}  // namespace VELTRANO
