#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

class WidgetManager;

/**
 * The core's side of the engine's widgets as the engine reaches it: the widget managers of the service
 * panels (15 to 28), which the engine's `Target` answers from, and the hand-over of an announced engine
 * widget to the core, which tells the tool pages. The composition root hands it to the engine
 * (`QLApp::SetWidgetBridge`), so the engine never looks the core up itself. Main thread.
 */
class IWidgetBridge {
public:
    virtual ~IWidgetBridge() = default;

    /** The widget manager of service panel `panel_id`; empty when the core has none (or no such panel). */
    virtual std::shared_ptr<WidgetManager> widgetManager(int32_t panel_id) const = 0;

    /** One engine widget changed (after the engine's own observers ran). */
    virtual void bridgeWidgetNotification(int widget_id, int panel_id, const std::string& entity_id) = 0;

protected:
    IWidgetBridge() = default;
    IWidgetBridge(const IWidgetBridge&) = default;
    IWidgetBridge& operator=(const IWidgetBridge&) = default;
    IWidgetBridge(IWidgetBridge&&) = default;
    IWidgetBridge& operator=(IWidgetBridge&&) = default;
};

}  // namespace VELTRANO
