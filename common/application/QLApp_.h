#pragma once

#include "QLApp.h"
#include "QLWidget.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
 * The engine object behind `QLApp`: widget lookup, the observer list and the change announcement. The
 * engine's own panels (main panel, audio driver, consoles, environment checker) are answered by whoever
 * is set for them with `setPanelTarget`; the core's service panels 15 to 28 by the core's widget managers.
 *
 * Main thread only, except that the observer list is guarded by its own mutex.
 */
class QLApp_ final : public QLApp {
public:
    /** Answers `Target` for one of the engine's own panels; may return null (the undefined widget then). */
    using PanelTarget = std::function<QLWidgetBinder*(int widget_id, const std::string& entity_id)>;

    QLApp_() = default;
    ~QLApp_() override = default;
    QLApp_(const QLApp_&) = delete;
    QLApp_& operator=(const QLApp_&) = delete;
    QLApp_(QLApp_&&) = delete;
    QLApp_& operator=(QLApp_&&) = delete;

    QLWidgetBinder* Target(int widget_id, int panel_id, const std::string& entity_id) override;
    void Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) override;
    void Detach(const std::shared_ptr<void>& owner) override;

    /**
     * Announces one widget change: the widget is given `entity_id` for the time of the announcement, every
     * attached observer whose owner lives is called (in owner order, outside the observer lock), then the
     * core is told (`VELTRANO::Core::bridgeWidgetNotification`). Afterwards an entity id set here is
     * cleared again. Also announces addresses that resolve to the undefined widget.
     */
    void notify_to_ui(int widget_id, int panel_id, const std::string& entity_id);

    /** `notify_to_ui` with the widget's own address and entity id; a null widget is ignored. */
    void notify_to_ui(const QLWidget* widget);

    /**
     * Shows message `message_id` on the message line (main widget 38 carries the id; 0 clears it) and
     * announces widget 38 of panel 0.
     */
    void display_message(int message_id);

    /** The audio driver selection changed: the engine continues the switch. */
    void change_driver();

    /** The audio driver changed its monitor type (0, 1 or 2). */
    void change_monitor_type(int monitor_type);

    /** The id the message line shows (0: none). */
    int messageId() const { return m_message_id; }

    /** Sets who answers `Target` for `panel_id` (0 to 14); an empty function removes it. */
    void setPanelTarget(int panel_id, PanelTarget target);

    /**
     * Hooks called by `display_message` (after the id is stored, before the announcement),
     * `change_driver` and `change_monitor_type`; empty ones do nothing.
     */
    void setDisplayMessageHook(std::function<void(int)> hook) { m_display_message_hook = std::move(hook); }
    void setChangeDriverHook(std::function<void()> hook) { m_change_driver_hook = std::move(hook); }
    void setChangeMonitorTypeHook(std::function<void(int)> hook) {
        m_change_monitor_type_hook = std::move(hook);
    }

    /** How often `change_driver` ran, and the monitor types `change_monitor_type` was told, in order. */
    int changeDriverCount() const { return m_change_driver_count; }
    const std::vector<int>& monitorTypes() const { return m_monitor_types; }

private:
    using ObserverMap =
        std::map<std::weak_ptr<void>, QLAppObserverFunc, std::owner_less<std::weak_ptr<void>>>;

    std::mutex m_observer_mutex;
    ObserverMap m_observers;

    std::map<int, PanelTarget> m_panel_targets;
    int m_message_id = 0;
    std::function<void(int)> m_display_message_hook;
    std::function<void()> m_change_driver_hook;
    std::function<void(int)> m_change_monitor_type_hook;
    int m_change_driver_count = 0;
    std::vector<int> m_monitor_types;
};
