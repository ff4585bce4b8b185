#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace VELTRANO {

/**
 * One unit of work for the main queue: a move-only callable, so a task may carry a payload that cannot be
 * copied (a unique pointer, a buffer). Destroying a task that never ran destroys what it carries.
 */
class MainTask final {
public:
    MainTask() = default;

    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, MainTask> &&
                                          std::is_invocable_v<std::decay_t<Callable>&>>>
    MainTask(Callable&& callable)  // NOLINT(google-explicit-constructor): tasks are written as lambdas
        : m_body(std::make_unique<Body<std::decay_t<Callable>>>(std::forward<Callable>(callable))) {}

    ~MainTask() = default;
    MainTask(MainTask&&) noexcept = default;
    MainTask& operator=(MainTask&&) noexcept = default;
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;

    /** True when the task holds something to run. */
    explicit operator bool() const { return m_body != nullptr; }

    /** Runs the task; an empty task does nothing. The task may be run more than once. */
    void operator()() {
        if (m_body) {
            m_body->run();
        }
    }

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual void run() = 0;
    };
    template <typename Callable>
    struct Body final : Holder {
        explicit Body(Callable&& callable) : m_callable(std::move(callable)) {}
        explicit Body(const Callable& callable) : m_callable(callable) {}
        void run() override { m_callable(); }
        Callable m_callable;
    };

    std::unique_ptr<Holder> m_body;
};

}  // namespace VELTRANO
