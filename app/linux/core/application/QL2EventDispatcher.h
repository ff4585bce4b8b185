#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class QL2WidgetModel;

/**
 * Calls its block once for each of its handles that names a changed widget. Attached to the engine model,
 * it hears every widget change of the engine and the core; a change of widget -1 (the whole panel) is
 * heard as a change of every id of the panel from 1 up, in order, and then of -1 itself. Main thread: the
 * block runs on the thread that reports the change, which is the main thread in this program.
 */
class QL2EventDispatcher final {
public:
    using Block = std::function<void(QL2WidgetModel& widget)>;

    /** A block that does nothing. */
    QL2EventDispatcher();
    explicit QL2EventDispatcher(Block block);

    /** Adds the handle once; a null handle or one of widget id 0 is ignored. */
    void addWidgetModel(const std::shared_ptr<QL2WidgetModel>& widget);
    void removeAllWidgetModels();
    /** Dispatches (widget -1, panel 0) to this dispatcher alone: every handle of the main panel. */
    void forceDispatch();

    /** One change: nothing for widget id 0 or an address outside the panels' ranges. */
    void dispatch(std::int32_t widgetID, std::int32_t panelID);

    std::size_t widgetModelCount() const { return m_widget_model_set.size(); }

private:
    void dispatchOne(std::int32_t widgetID, std::int32_t panelID);

    Block m_block;
    std::unordered_set<std::shared_ptr<QL2WidgetModel>> m_widget_model_set;
    // The same handles by (panel, widget), so one change finds its handles without a scan.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::shared_ptr<QL2WidgetModel>>>
        m_by_address;
};

/**
 * The engine's observer for an attached dispatcher: `holder` is its `VELTRANO::QL2EventDispatcherHolder`.
 * Dispatches when the holder still holds its dispatcher.
 */
void QL2EventDispatcherNotifyEvent(void* holder, int widget_id, int panel_id);
