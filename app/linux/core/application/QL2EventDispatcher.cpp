/*
 * Routes a changed (widget, panel) address to the handles registered for it and runs the block on
 * each. A set keeps handles unique while a map by address makes lookup direct; both must change
 * together. Engine events enter through the free function at the end, forced ones through
 * forceDispatch, and both meet in dispatch.
 */
#include "QL2EventDispatcher.h"

#include "QL2AppModel.h"
#include "QL2WidgetModel.h"

#include <QLWidgetID.h>

QL2EventDispatcher::QL2EventDispatcher() : QL2EventDispatcher(Block{}) {}

QL2EventDispatcher::QL2EventDispatcher(Block block) : m_block(std::move(block)) {
    // Calling an empty std::function throws, so a no-op stands in and dispatchOne can call the
    // block untested.
    if (!m_block) {
        m_block = [](QL2WidgetModel& /*widget*/) {};
    }
}

void QL2EventDispatcher::addWidgetModel(const std::shared_ptr<QL2WidgetModel>& widget) {
    // The insert runs last, so rejected handles never enter the set. Uniqueness is by pointer: two
    // handles for one address both stay.
    if (!widget || widget->widgetID() == 0 || !m_widget_model_set.insert(widget).second) {
        return;
    }
    m_by_address[{widget->panelID(), widget->widgetID()}].push_back(widget);
}

void QL2EventDispatcher::removeAllWidgetModels() {
    m_widget_model_set.clear();
    m_by_address.clear();
}

void QL2EventDispatcher::forceDispatch() {
    dispatch(-1, QL2PanelTypeMain);
}

void QL2EventDispatcher::dispatch(std::int32_t widgetID, std::int32_t panelID) {
    if (widgetID == 0 || !QL2WidgetIDIsValid(widgetID, panelID)) {
        return;
    }
    // With a highest id of 3 this visits 1, 2 and 3, then falls through to -1 itself.
    if (widgetID == -1) {
        const std::int32_t highest = QL2WidgetIDRangeFromQL2PanelID(panelID).second;
        for (std::int32_t id = 1; id <= highest; ++id) {
            dispatchOne(id, panelID);
        }
    }
    dispatchOne(widgetID, panelID);
}

void QL2EventDispatcher::dispatchOne(std::int32_t widgetID, std::int32_t panelID) {
    const auto found = m_by_address.find({panelID, widgetID});
    if (found == m_by_address.end()) {
        return;
    }
    // A copy: the block may add or remove handles while it runs.
    const std::vector<std::shared_ptr<QL2WidgetModel>> handles = found->second;
    for (const auto& handle : handles) {
        m_block(*handle);
    }
}

void QL2EventDispatcherNotifyEvent(void* holder, int widget_id, int panel_id) {
    auto* record = static_cast<VELTRANO::QL2EventDispatcherHolder*>(holder);
    if (record == nullptr) {
        return;
    }
    // The block may detach this dispatcher (dropping the holder's reference): keep it for the dispatch.
    const std::shared_ptr<QL2EventDispatcher> dispatcher = record->dispatcher;
    if (dispatcher) {
        dispatcher->dispatch(widget_id, panel_id);
    }
}
