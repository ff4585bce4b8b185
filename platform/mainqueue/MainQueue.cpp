/*
 * Keeps the process-wide current queue in one mutex-guarded slot. The static helpers copy the
 * pointer out under the lock and call the queue after releasing it.
 */
#include "MainQueue.h"

#include <mutex>
#include <utility>

namespace VELTRANO {
namespace {

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MainQueue>& currentSlot() {
    static std::shared_ptr<MainQueue> slot;
    return slot;
}

}  // namespace

std::shared_ptr<MainQueue> MainQueue::install(std::shared_ptr<MainQueue> queue) {
    std::lock_guard<std::mutex> lock(currentMutex());
    // After the swap the parameter holds the previous queue, so if the caller drops it, it dies
    // outside the lock.
    std::swap(currentSlot(), queue);
    return queue;
}

std::shared_ptr<MainQueue> MainQueue::current() {
    std::lock_guard<std::mutex> lock(currentMutex());
    return currentSlot();
}

bool MainQueue::postToMain(MainTask task) {
    const std::shared_ptr<MainQueue> queue = current();
    if (!queue) {
        return false;
    }
    return queue->post(std::move(task));
}

bool MainQueue::onMainThread() {
    const std::shared_ptr<MainQueue> queue = current();
    return queue && queue->isMainThread();
}

}  // namespace VELTRANO
