/*
 * Delivers named notifications to observers on the main queue's thread. A post made there calls
 * the observers before it returns; from another thread it becomes a queued task that shares
 * ownership of the state. Delivery copies the matching entries under the mutex and calls them
 * without it, checking each entry's active flag just before the call.
 */
#include "NotificationCenter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace VELTRANO {

struct NotificationCenter::State {
    struct Entry {
        std::string name;
        Observer observer;
        // Atomic because delivery reads it after letting go of the mutex.
        std::atomic<bool> is_active{true};
    };

    std::shared_ptr<MainQueue> queue;
    mutable std::mutex mutex;
    std::map<ObserverId, std::shared_ptr<Entry>> entries;
    ObserverId next_id = 1;
    // Set when the center is destroyed: deliveries still queued then reach nobody.
    bool is_closed = false;
};

NotificationCenter::NotificationCenter(std::shared_ptr<MainQueue> queue)
    : m_state(std::make_shared<State>()) {
    m_state->queue = std::move(queue);
}

// Clearing the map is not enough: a delivery under way may hold its own references to the entries,
// so each is switched off as well.
NotificationCenter::~NotificationCenter() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->is_closed = true;
    for (auto& entry : m_state->entries) {
        entry.second->is_active = false;
    }
    m_state->entries.clear();
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, Observer observer) {
    if (!observer) {
        return 0;
    }
    auto entry = std::make_shared<State::Entry>();
    entry->name = name;
    entry->observer = std::move(observer);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const ObserverId id = m_state->next_id++;
    m_state->entries.emplace(id, std::move(entry));
    return id;
}

bool NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto found = m_state->entries.find(id);
    if (found == m_state->entries.end()) {
        return false;
    }
    found->second->is_active = false;
    m_state->entries.erase(found);
    return true;
}

bool NotificationCenter::post(const std::string& name, const std::string& payload) {
    // Looked up on each post, so a center without its own queue follows whichever one is installed
    // at that moment.
    const std::shared_ptr<MainQueue> queue = m_state->queue ? m_state->queue : MainQueue::current();
    if (!queue) {
        return false;
    }
    // This direct path does not wait behind deliveries already queued by other threads, so it can
    // overtake them.
    if (queue->isMainThread()) {
        deliver(*m_state, name, payload);
        return true;
    }
    // The task keeps the observer list alive, so a center destroyed meanwhile leaves nothing dangling.
    return queue->post([state = m_state, name, payload] { deliver(*state, name, payload); });
}

void NotificationCenter::deliver(const State& state, const std::string& name, const std::string& payload) {
    // Working on a copy lets an observer add or remove observers without deadlock; one added
    // during the delivery first hears the next post.
    std::vector<std::shared_ptr<State::Entry>> observers;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const auto& [id, entry] : state.entries) {
            if (entry->name == name) {
                observers.push_back(entry);
            }
        }
    }
    for (const auto& entry : observers) {
        // An observer removed by an earlier one in this same round is skipped here, though the
        // copy still holds it.
        if (entry->is_active) {
            entry->observer(name, payload);
        }
    }
}

}  // namespace VELTRANO
