#pragma once

#include "MainQueue.h"

#include <cassert>
#include <thread>

namespace VELTRANO {

/**
 * Remembers the thread that made it and tells whether the caller runs there. Classes that must stay on
 * one thread keep one and assert with it in debug builds.
 */
class ThreadChecker final {
public:
    ThreadChecker() : m_thread(std::this_thread::get_id()) {}

    /** True on the thread that constructed this checker. */
    bool isCurrent() const { return std::this_thread::get_id() == m_thread; }

private:
    std::thread::id m_thread;
};

}  // namespace VELTRANO

/** Asserts, in debug builds, that the caller runs on the current main queue's main thread. */
#define VELTRANO_ASSERT_MAIN_THREAD() assert(::VELTRANO::MainQueue::onMainThread())

/** Asserts, in debug builds, that the caller runs on the thread of the given `ThreadChecker`. */
#define VELTRANO_ASSERT_THREAD(checker) assert((checker).isCurrent())
