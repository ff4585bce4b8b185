#pragma once

#include <chrono>
#include <functional>

namespace qlwebapi {

/**
 * The monotonic clock of the web client's profile tick. A clock that jumps (a test's) calls the wake
 * function after each jump so that the waiting worker reads it again. Any thread.
 */
class WebApiClock {
public:
    virtual ~WebApiClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    /** Called by the client when its worker starts; `wake` may be called from any thread, any number of
     *  times, also after the client ended. */
    virtual void setWake(std::function<void()> wake) = 0;

protected:
    WebApiClock() = default;
    WebApiClock(const WebApiClock&) = default;
    WebApiClock& operator=(const WebApiClock&) = default;
    WebApiClock(WebApiClock&&) = default;
    WebApiClock& operator=(WebApiClock&&) = default;
};

}  // namespace qlwebapi
