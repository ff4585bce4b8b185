#pragma once

#include <MainQueue.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QL2EventDispatcher;
class QL2WidgetModel;

namespace VELTRANO2 {

/**
 * The road of an engine widget's change to the shell's panel objects (navigator, toolbox): the
 * dispatcher's block runs on whichever thread reports the change and reads only the firing model's
 * entity id there (the engine widget carries it only while it reports), then `deliver` runs on the
 * main queue with the model and that id, unless a new set of models was made meanwhile. Owned by the
 * panel object it delivers to, which is made and ended on the main thread.
 */
class WidgetChangeRelay final {
public:
    using Deliver = std::function<void(const QL2WidgetModel* fired, const std::string& entity_id)>;

    /**
     * `queue`: where `deliver` runs; the current main queue at each change when null. `name`: the
     * owner's name for the log line of a change dropped for want of a queue.
     */
    WidgetChangeRelay(std::shared_ptr<VELTRANO::MainQueue> queue, std::string name, Deliver deliver);
    ~WidgetChangeRelay();
    WidgetChangeRelay(const WidgetChangeRelay&) = delete;
    WidgetChangeRelay& operator=(const WidgetChangeRelay&) = delete;
    WidgetChangeRelay(WidgetChangeRelay&&) = delete;
    WidgetChangeRelay& operator=(WidgetChangeRelay&&) = delete;

    /** Made on first use, the same for the relay's life. */
    const std::shared_ptr<QL2EventDispatcher>& dispatcher();
    /** The owner made its models anew: changes already on their way for the old ones are dropped. */
    void newModelSet();

private:
    struct Road {
        std::shared_ptr<VELTRANO::MainQueue> queue;
        std::string name;
        Deliver deliver;
        std::atomic<std::uint64_t> generation{0};
    };

    std::shared_ptr<Road> m_road;
    std::shared_ptr<QL2EventDispatcher> m_dispatcher;
};

}  // namespace VELTRANO2
