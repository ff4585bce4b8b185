#pragma once

#include "WidgetManager.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/** Base of the managers that announce changed widgets of their panel; holds the panel's manager weakly. */
class WidgetBroadcastProvider {
public:
    explicit WidgetBroadcastProvider(const std::shared_ptr<WidgetManager>& manager) : m_manager(manager) {}

    /**
     * Announces widget `widget_id` of the panel on the main thread (see `WidgetBroadcaster`); nothing when
     * the manager is gone or has no such widget. Any thread; never throws.
     */
    void broadcastWidget(int64_t widget_id, const std::string& entity_id) const;

protected:
    ~WidgetBroadcastProvider() = default;
    WidgetBroadcastProvider(const WidgetBroadcastProvider&) = default;
    WidgetBroadcastProvider& operator=(const WidgetBroadcastProvider&) = default;
    WidgetBroadcastProvider(WidgetBroadcastProvider&&) = default;
    WidgetBroadcastProvider& operator=(WidgetBroadcastProvider&&) = default;

private:
    std::weak_ptr<WidgetManager> m_manager;
};

}  // namespace VELTRANO
