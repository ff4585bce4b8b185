#pragma once

#include "ApplicationToolbox.h"

#include <LifecycleSystem.h>
#include <Navigator.h>
#include <PresenceSender.h>
#include <ShellCore.h>

#include <MainQueue.h>

#include <functional>
#include <memory>

namespace VELTRANO2 {

/**
 * The shell's root for one process: the lifecycle system, the navigator, the toolbox and the presence
 * sender over the holder of the engine and the core. `preprocess` starts the launch system once;
 * `initiate` makes the engine and the core and binds the three dispatchers (lifecycle, navigator,
 * toolbox); `terminate` unbinds them in reverse and ends the engine and the core. `terminate` and
 * `initiate` may alternate any number of times (a restart); the dispatcher objects stay the same.
 * Main thread only.
 */
class Application final {
public:
    struct Dependency {
        /** The launch system's start (the launch options, the internal log, the settings upgrade). */
        std::function<void()> launch;
        /** The holder of the engine model and the core facade; required. */
        std::unique_ptr<Core> core;
        /** The toolbox; none binds nothing for it. */
        std::shared_ptr<ApplicationToolbox> toolbox;
        /** The queue the dispatchers' blocks move to; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    explicit Application(Dependency dependency);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    Application(Application&&) = delete;
    Application& operator=(Application&&) = delete;

    /** Starts the launch system; later calls do nothing. */
    void preprocess();
    /**
     * The engine and the core (through the holder), then the lifecycle's, the navigator's and the
     * toolbox's dispatchers bound to the new engine. When the engine cannot be made:
     * "appInitializationFailed" is posted, nothing is bound and false is answered.
     */
    bool initiate();
    /** Toolbox, navigator, lifecycle unbound and emptied, then the holder's end; nothing when not initiated.
     */
    void terminate();

    bool isInitiated() const { return m_initiated; }
    Core& core() { return *m_dependency.core; }
    QL2AppModel* appModel() const { return m_dependency.core->appModel(); }
    VELTRANO::PlatformCore* platformCore() const { return m_dependency.core->core(); }
    const std::shared_ptr<LifecycleSystem>& lifecycleSystem() const { return m_lifecycle; }
    const std::shared_ptr<Navigator>& navigator() const { return m_navigator; }
    const std::shared_ptr<ApplicationToolbox>& toolbox() const { return m_dependency.toolbox; }
    PresenceSender& presenceSender() { return *m_presence; }

private:
    void unbind(const std::shared_ptr<QL2EventDispatcher>& dispatcher);

    Dependency m_dependency;
    std::shared_ptr<LifecycleSystem> m_lifecycle;
    std::shared_ptr<Navigator> m_navigator;
    std::unique_ptr<PresenceSender> m_presence;
    bool m_preprocessed = false;
    bool m_initiated = false;
};

}  // namespace VELTRANO2
