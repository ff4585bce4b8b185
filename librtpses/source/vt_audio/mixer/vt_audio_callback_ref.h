#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace VTAudio {

template <typename Signature>
class CallbackRef;

/**
 * A callable handed to a call that runs it before returning: it refers to the caller's callable and
 * never copies or owns it, so making one never allocates whatever the callable captures (a
 * std::function does once the capture is larger than its inline room, which on the audio cycle is an
 * allocation a cycle). Empty when default-made or made from nullptr. It must not outlive the
 * callable: take it as a parameter, never keep it.
 */
template <typename R, typename... Args>
class CallbackRef<R(Args...)> {
public:
    CallbackRef() = default;
    // Implicit, so a call site passes nullptr or a lambda as it would to a std::function.
    CallbackRef(std::nullptr_t) {}

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallbackRef> &&
                                                      std::is_invocable_r_v<R, F&, Args...>>>
    CallbackRef(F&& callable) noexcept
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          m_call([](void* target, Args... args) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(target),
                                 std::forward<Args>(args)...);
          }) {}

    explicit operator bool() const { return m_call != nullptr; }
    R operator()(Args... args) const { return m_call(m_callable, std::forward<Args>(args)...); }

private:
    void* m_callable = nullptr;
    R (*m_call)(void*, Args...) = nullptr;
};

}  // namespace VTAudio
