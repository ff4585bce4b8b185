#include "ThreadReaper.h"

#include <mutex>
#include <vector>

namespace VELTRANO {

namespace {

struct Adopted {
    std::mutex mutex;
    std::vector<std::thread> threads;
};

// Never destroyed: a thread handed over while the process is already ending still finds it (and is then
// left to end with the process).
Adopted& adopted() {
    static auto* instance = new Adopted();
    return *instance;
}

// Created on the first hand-over, so destroyed (joining) before anything created earlier, such as the
// log the threads may still write to.
struct JoinAtExit {
    ~JoinAtExit() { ThreadReaper::joinAll(); }
};

}  // namespace

void ThreadReaper::adopt(std::thread&& thread) {
    static JoinAtExit joinAtExit;
    if (!thread.joinable()) {
        return;
    }
    Adopted& state = adopted();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.threads.push_back(std::move(thread));
}

void ThreadReaper::joinAll() {
    std::vector<std::thread> threads;
    {
        Adopted& state = adopted();
        std::lock_guard<std::mutex> lock(state.mutex);
        threads.swap(state.threads);
    }
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

}  // namespace VELTRANO
