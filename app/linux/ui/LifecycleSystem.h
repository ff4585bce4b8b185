#pragma once

#include <MainQueue.h>

#include <cstdint>
#include <functional>
#include <memory>

class QL2AppModel;
class QL2EventDispatcher;
class QL2WidgetModel;

namespace VELTRANO2 {

/** The session states of lifecycle widget 5, in the engine's order. */
enum class SessionState : std::int32_t { none = 0, preparing, entering, joining, inSession, selfExiting };

/**
 * Watches two widgets of the lifecycle panel (26): the application state (1), whose value 3 asks for a
 * restart ("restartRequired"), and the session state (5), each value of which is posted as
 * "sessionStateChanged" with the state in decimal. The value is read when the engine reports the
 * change and travels with it to the main queue, so two quick changes post both values, in order. Main
 * thread, except the dispatcher's block, which runs on the reporting thread.
 */
class LifecycleSystem final : public std::enable_shared_from_this<LifecycleSystem> {
public:
    static constexpr std::int32_t kAppStateWidget = 1;
    static constexpr std::int32_t kSessionStateWidget = 5;
    static constexpr std::int64_t kRestartRequired = 3;

    struct Dependency {
        /** The engine model of the moment; null before the start and after a failed one. */
        std::function<QL2AppModel*()> app_model;
        /** The queue the block moves to; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    static std::shared_ptr<LifecycleSystem> create(Dependency dependency);
    ~LifecycleSystem();
    LifecycleSystem(const LifecycleSystem&) = delete;
    LifecycleSystem& operator=(const LifecycleSystem&) = delete;
    LifecycleSystem(LifecycleSystem&&) = delete;
    LifecycleSystem& operator=(LifecycleSystem&&) = delete;

    /** Makes both models anew against the engine model (none without one) and registers them. */
    void initWidgetModel();
    /** `initWidgetModel`, then the dispatcher attached to the engine model when there is one. */
    void start();
    /** The dispatcher detached (with an engine model) and emptied. */
    void stop();
    /** Made on first use, the same for the object's life. */
    const std::shared_ptr<QL2EventDispatcher>& dispatcher();

private:
    explicit LifecycleSystem(Dependency dependency);
    void deliver(const QL2WidgetModel* model, std::int64_t value);

    Dependency m_dependency;
    std::shared_ptr<QL2WidgetModel> m_app_state;
    std::shared_ptr<QL2WidgetModel> m_session_state;
    std::shared_ptr<QL2EventDispatcher> m_dispatcher;
};

}  // namespace VELTRANO2
