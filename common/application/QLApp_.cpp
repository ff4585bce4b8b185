/*
 * Resolves widget addresses to widgets and announces their changes. Target is the one lookup: it
 * asks the override set for a panel, or else the panel's built-in owner, and ends at the undefined
 * widget when nobody answers. notify_to_ui builds on it, calling the attached observers from a
 * copy of their list and then the core. display_message stores its id and goes down the same path,
 * while the two change functions record the call and run a hook.
 */
#include "QLApp_.h"

#include "QLAppNullObjects.h"
#include "QLPanelMember.h"
#include "QLWgtUndef.h"

#include <Core.h>
#include <IQLEnvCheckerModel.h>
#include <CoreContext.h>
#include <WidgetManager.h>

namespace {

constexpr int kMainPanel = 0;
constexpr int kDriverPanel = 1;
constexpr int kFirstConsolePanel = 2;
constexpr int kLastConsolePanel = 13;
constexpr int kEnvCheckerPanel = 14;
// A widget id on the main panel, not a panel number like its neighbours. It comes from the core,
// so both sides mean the same message line.
constexpr int kMessageWidget = VELTRANO::CoreContext::kMessageWidgetId;
constexpr int kFirstServicePanel = 15;
constexpr int kLastServicePanel = 28;

}  // namespace

// The two null objects fill the pointers from the start, which is why Target can call the audio
// driver without the null check that the environment checker needs.
QLApp_::QLApp_()
    : m_audio_driver(&QLAppDrvUndef::instance()), m_event_hook(&QLAppDefaultEventHook::instance()) {
    m_main_widgets.setApp(this);
    construct_consoles();
}

QLApp_::~QLApp_() {
    Finalize(true);
}

bool QLApp_::Initialize(const QLAppInitParam& /*param*/) {
    return false;
}

void QLApp_::Finalize(bool /*detach_observers*/) {}

void QLApp_::Prepare(bool /*mute*/) {}

void QLApp_::Wakeup(bool /*start_driver*/) {}

bool QLApp_::SetCoreContext(const std::shared_ptr<VELTRANO::QLAppDependency>& dependency,
                            const std::shared_ptr<VELTRANO::ILogContext>& log_context,
                            const std::shared_ptr<VELTRANO::VTRoomDataSource>& /*room_data_source*/,
                            const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate) {
    m_dependency = dependency;
    m_log_context = log_context;
    m_room_delegate = room_delegate;
    return false;
}

void QLApp_::setRestoringSettings(bool restoring) {
    m_restoring_settings.exchange(restoring ? 1 : 0);
}

VELTRANO::Studio& QLApp_::getStudio() {
    return m_studio;
}

std::optional<VELTRANO::RoomProperty> QLApp_::getStudioRoomProperty() {
    return std::nullopt;
}

QLWidgetBinder* QLApp_::Target(int widget_id, int panel_id, const std::string& entity_id) {
    QLWidgetBinder* widget = nullptr;
    const auto overridden = m_panel_targets.find(panel_id);
    // An override wins over the built-in owner even when it answers null; the lookup then ends at
    // the undefined widget and does not fall back.
    if (overridden != m_panel_targets.end()) {
        widget = overridden->second(widget_id, entity_id);
    } else if (panel_id == kEnvCheckerPanel) {
        if (m_env_checker != nullptr) {
            widget = m_env_checker->Target(widget_id, kEnvCheckerPanel);
        }
    } else if (panel_id == kDriverPanel) {
        widget = m_audio_driver->Target(widget_id);
    } else if (panel_id == kMainPanel) {
        widget = m_main_widgets.Target(widget_id);
    } else if (panel_id >= kFirstConsolePanel && panel_id <= kLastConsolePanel) {
        // Consoles are counted from 0 but their panels from 2, so panel 5 asks for console 3. An
        // empty place leaves the widget null.
        if (QLPanelMember* console = m_studio.getPanelMember(panel_id - kFirstConsolePanel)) {
            widget = console->Target(widget_id);
        }
    } else if (panel_id >= kFirstServicePanel && panel_id <= kLastServicePanel) {
        // Either the context or the panel's manager may be absent, and both cases fall through to
        // the undefined widget.
        if (const auto context = VELTRANO::Core::shared().context()) {
            if (const auto manager = context->widgetManager(panel_id)) {
                widget = manager->target(widget_id);
            }
        }
    }
    return widget != nullptr ? widget : QLAppWidgetUndefined();
}

void QLApp_::Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) {
    if (!owner || callback == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_observer_mutex);
    // The owner is the key and is held weakly, so attaching does not keep it alive, and attaching
    // it again replaces its callback.
    m_observers[owner] = callback;
}

void QLApp_::Detach(const std::shared_ptr<void>& owner) {
    std::lock_guard<std::mutex> lock(m_observer_mutex);
    m_observers.erase(owner);
}

void QLApp_::notify_to_ui(int widget_id, int panel_id, const std::string& entity_id) {
    QLWidgetBinder* widget = Target(widget_id, panel_id, entity_id);
    if (widget == nullptr) {
        return;
    }
    // Observers read the entity id from the widget while they run.
    const bool entity_changed = widget->EntityId() != entity_id;
    if (entity_changed) {
        widget->SetEntityId(entity_id);
    }
    ObserverMap copy;
    {
        // Only the copying is done under the lock. Callbacks run after it is released, so an
        // observer can attach or detach without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_observer_mutex);
        copy = m_observers;
    }
    for (const auto& [weak_owner, callback] : copy) {
        // Locking keeps the owner alive while its callback works with the raw pointer; an owner
        // that is already gone is skipped.
        const std::shared_ptr<void> owner = weak_owner.lock();
        if (owner) {
            callback(owner.get(), widget_id, panel_id);
        }
    }
    VELTRANO::Core::shared().bridgeWidgetNotification(widget_id, panel_id, entity_id);
    // Must come after the observers and the core have been told. An id that matched beforehand is
    // left in place.
    if (entity_changed) {
        widget->SetEntityId(std::string());
    }
}

void QLApp_::notify_to_ui(const QLWidget* widget) {
    if (widget != nullptr) {
        notify_to_ui(widget->widget_id, widget->panel_id, widget->entity_id);
    }
}

void QLApp_::update_message(int message_id) {
    m_message_id = message_id;
}

void QLApp_::display_message(int message_id) {
    // Stored first, so that the hook and the observers already find the new id when they ask for
    // it.
    update_message(message_id);
    if (m_display_message_hook) {
        m_display_message_hook(message_id);
    }
    notify_to_ui(kMessageWidget, kMainPanel, std::string());
}

void QLApp_::change_driver() {
    ++m_change_driver_count;
    if (m_change_driver_hook) {
        m_change_driver_hook();
    }
}

void QLApp_::change_monitor_type(int monitor_type) {
    m_monitor_types.push_back(monitor_type);
    if (m_change_monitor_type_hook) {
        m_change_monitor_type_hook(monitor_type);
    }
}

void QLApp_::setPanelTarget(int panel_id, PanelTarget target) {
    if (target) {
        m_panel_targets[panel_id] = std::move(target);
    } else {
        // Erasing instead of storing an empty function keeps Target from calling one, which would
        // throw, and gives the panel back to its built-in owner.
        m_panel_targets.erase(panel_id);
    }
}
