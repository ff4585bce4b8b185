/*
 * Wires the lifecycle system, the navigator and the presence sender to one engine holder, then
 * starts and stops them around the engine's life. Both systems look the engine model up through a
 * callback on each use, so they can outlast one engine and meet the next after a restart. A single
 * flag pairs each successful start with one shut-down, which the destructor also runs.
 */
#include "Application.h"

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <ShellNotification.h>

#include <vtinternallog.h>

namespace VELTRANO2 {

Application::Application(Dependency dependency) : m_dependency(std::move(dependency)) {
    LifecycleSystem::Dependency lifecycle;
    lifecycle.app_model = [this] { return appModel(); };
    // Read from the member, since the parameter has already been moved from.
    lifecycle.queue = m_dependency.queue;
    m_lifecycle = LifecycleSystem::create(std::move(lifecycle));
    Navigator::Dependency navigation;
    navigation.app_model = [this] { return appModel(); };
    navigation.queue = m_dependency.queue;
    m_navigator = Navigator::create(std::move(navigation));
    PresenceSender::Dependency presence;
    // The weak pointer keeps the sender from extending the navigator's life; once the navigator is
    // gone, a signal does nothing.
    presence.emit_activity_signal = [weak = std::weak_ptr<Navigator>(m_navigator)] {
        if (const std::shared_ptr<Navigator> navigator = weak.lock()) {
            navigator->emitActivitySignal();
        }
    };
    m_presence = std::make_unique<PresenceSender>(std::move(presence));
}

Application::~Application() {
    terminate();
}

void Application::preprocess() {
    if (m_preprocessed) {
        return;
    }
    m_preprocessed = true;
    if (m_dependency.launch) {
        m_dependency.launch();
    }
}

bool Application::initiate() {
    if (m_initiated) {
        return true;
    }
    // On failure the flag stays false, so a later call tries again and `terminate` has nothing to
    // undo.
    if (!m_dependency.core->initiate()) {
        VELTRANO::addILog("application: the engine could not be made", VELTRANO::IVTInternalLog::OTHER,
                          VELTRANO::IVTInternalLog::ERR);
        (void)postShellNotification(ShellNotification::appInitializationFailed);
        return false;
    }
    m_initiated = true;
    m_lifecycle->start();
    m_navigator->start();
    if (m_dependency.toolbox) {
        m_dependency.toolbox->initiate();
    }
    return true;
}

void Application::unbind(const std::shared_ptr<QL2EventDispatcher>& dispatcher) {
    if (QL2AppModel* model = appModel()) {
        model->detachEventDispatcher(dispatcher);
    }
    // Runs even without an engine model, so the dispatcher is emptied either way.
    dispatcher->removeAllWidgetModels();
}

void Application::terminate() {
    if (!m_initiated) {
        return;
    }
    // Cleared before the teardown, so a nested call returns at once.
    m_initiated = false;
    if (m_dependency.toolbox) {
        unbind(m_dependency.toolbox->dispatcher());
    }
    m_navigator->stop();
    m_lifecycle->stop();
    m_dependency.core->terminate();
}

}  // namespace VELTRANO2
