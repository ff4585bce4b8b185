/*
 * Relays two engine states to the shell as notifications. The dispatcher's block runs on the
 * reporting thread, where it reads the value and posts it with the model's address to the main
 * queue; deliver then matches that address against the two held models and decides what to post.
 * Starting registers fresh models before attaching the dispatcher, and stopping detaches it before
 * emptying it. The weak pointers on both hops let a pending change arrive after the object is gone
 * without effect.
 */
#include "LifecycleSystem.h"

#include "ShellNotification.h"

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>
#include <vtinternallog.h>

#include <string>
#include <utility>

namespace VELTRANO2 {

std::shared_ptr<LifecycleSystem> LifecycleSystem::create(Dependency dependency) {
    // The constructor is private, which rules out std::make_shared; shared ownership is required
    // because dispatcher() relies on weak_from_this.
    return std::shared_ptr<LifecycleSystem>(new LifecycleSystem(std::move(dependency)));
}

LifecycleSystem::LifecycleSystem(Dependency dependency) : m_dependency(std::move(dependency)) {}

LifecycleSystem::~LifecycleSystem() = default;

const std::shared_ptr<QL2EventDispatcher>& LifecycleSystem::dispatcher() {
    if (!m_dispatcher) {
        // Weak, since the object owns the dispatcher and the dispatcher owns this block: a strong
        // pointer would keep both alive forever.
        std::weak_ptr<LifecycleSystem> weak = weak_from_this();
        m_dispatcher = std::make_shared<QL2EventDispatcher>([weak](QL2WidgetModel& model) {
            const std::shared_ptr<LifecycleSystem> self = weak.lock();
            if (!self) {
                return;
            }
            // Read now: by the time the main queue runs, a later change may have replaced the value.
            const std::int64_t value = model.integerValue();
            // Serves as an identity only: deliver compares the address and does not dereference
            // it, so the model may be gone by then.
            const QL2WidgetModel* fired = &model;
            const std::shared_ptr<VELTRANO::MainQueue> queue =
                self->m_dependency.queue ? self->m_dependency.queue : VELTRANO::MainQueue::current();
            // A missing queue and a refused post end alike: the change is lost and a warning is
            // logged.
            if (!queue || !queue->post([weak, fired, value] {
                    if (const std::shared_ptr<LifecycleSystem> system = weak.lock()) {
                        system->deliver(fired, value);
                    }
                })) {
                VELTRANO::addILog("lifecycle: a state change was dropped, no main queue",
                                  VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
            }
        });
    }
    return m_dispatcher;
}

void LifecycleSystem::initWidgetModel() {
    QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr;
    m_app_state = model != nullptr ? QL2WidgetModel::initWithLifecycleWidget(
                                         model, static_cast<QL2LifecycleWidgetType>(kAppStateWidget))
                                   : nullptr;
    m_session_state = model != nullptr ? QL2WidgetModel::initWithLifecycleWidget(
                                             model, static_cast<QL2LifecycleWidgetType>(kSessionStateWidget))
                                       : nullptr;
    for (const std::shared_ptr<QL2WidgetModel>& widget : {m_app_state, m_session_state}) {
        if (widget) {
            dispatcher()->addWidgetModel(widget);
        }
    }
}

void LifecycleSystem::start() {
    initWidgetModel();
    if (QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr) {
        model->attachEventDispatcher(dispatcher());
    }
}

void LifecycleSystem::stop() {
    if (QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr) {
        model->detachEventDispatcher(dispatcher());
    }
    // The two model fields keep their values, so a change already queued is still delivered after
    // a stop.
    dispatcher()->removeAllWidgetModels();
}

void LifecycleSystem::deliver(const QL2WidgetModel* model, std::int64_t value) {
    if (m_app_state && m_app_state.get() == model) {
        if (value == kRestartRequired) {
            (void)postShellNotification(ShellNotification::restartRequired);
        }
        return;
    }
    if (m_session_state && m_session_state.get() == model) {
        // Bounds are inclusive, 0 to 5: a value of 4 is posted as "4", while -1 or 6 posts
        // nothing.
        if (value >= static_cast<std::int64_t>(SessionState::none) &&
            value <= static_cast<std::int64_t>(SessionState::selfExiting)) {
            (void)postShellNotification(ShellNotification::sessionStateChanged, std::to_string(value));
        }
    }
}

}  // namespace VELTRANO2
