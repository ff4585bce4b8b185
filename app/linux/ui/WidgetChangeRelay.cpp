/*
 * Carries model changes over to the main queue and drops those that belong to an earlier model
 * set. The dispatcher, made on first use, notes the entity id and the current generation and posts
 * a task; the task delivers only if newModelSet has not raised the generation since. Callback and
 * task hold the shared state weakly, so both do nothing once the relay is gone.
 */
#include "WidgetChangeRelay.h"

#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>
#include <vtinternallog.h>

#include <utility>

namespace VELTRANO2 {

WidgetChangeRelay::WidgetChangeRelay(std::shared_ptr<VELTRANO::MainQueue> queue, std::string name,
                                     Deliver deliver)
    : m_road(std::make_shared<Road>()) {
    m_road->queue = std::move(queue);
    m_road->name = std::move(name);
    m_road->deliver = std::move(deliver);
}

WidgetChangeRelay::~WidgetChangeRelay() = default;

const std::shared_ptr<QL2EventDispatcher>& WidgetChangeRelay::dispatcher() {
    if (!m_dispatcher) {
        std::weak_ptr<Road> weak = m_road;
        m_dispatcher = std::make_shared<QL2EventDispatcher>([weak](QL2WidgetModel& model) {
            const std::shared_ptr<Road> road = weak.lock();
            if (!road) {
                return;
            }
            // Read now, because the model may no longer exist when the task runs; `fired` is
            // passed on as an address and not dereferenced here.
            std::string entity_id = model.entityID();
            const std::uint64_t generation = road->generation.load(std::memory_order_relaxed);
            const QL2WidgetModel* fired = &model;
            auto task = [weak, fired, generation, entity = std::move(entity_id)] {
                const std::shared_ptr<Road> current = weak.lock();
                // A change noted under generation 3 is dropped when the count is 4 by the time its
                // task runs.
                if (current && generation == current->generation.load(std::memory_order_relaxed)) {
                    current->deliver(fired, entity);
                }
            };
            const std::shared_ptr<VELTRANO::MainQueue> queue =
                road->queue ? road->queue : VELTRANO::MainQueue::current();
            if (!queue || !queue->post(std::move(task))) {
                VELTRANO::addILog(road->name + ": a change was dropped, no main queue",
                                  VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
            }
        });
    }
    return m_dispatcher;
}

void WidgetChangeRelay::newModelSet() {
    m_road->generation.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace VELTRANO2
