#include "WidgetBroadcastProvider.h"

#include "WidgetBroadcaster.h"

namespace VELTRANO {

void WidgetBroadcastProvider::broadcastWidget(int64_t widget_id, const std::string& entity_id) const {
    const auto manager = m_manager.lock();
    if (!manager) {
        return;
    }
    // Widget ids are 32-bit; a wider id names no widget rather than a truncated one.
    if (widget_id < INT32_MIN || widget_id > INT32_MAX) {
        return;
    }
    if (QLWidgetBinder* widget = manager->target(static_cast<int32_t>(widget_id))) {
        WidgetBroadcaster::postOnMainThread(widget, entity_id);
    }
}

}  // namespace VELTRANO
