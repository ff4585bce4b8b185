/*
 * Keeps the registration, session token and parameters under one mutex and passes events to the
 * registered function on request. `deliver` works only between `initialize` and `finalize` and
 * with a function set; registering may come before or after initialization.
 */
#include "StandinWebApi.h"

namespace VELTRANO::CoreStandin {

std::string StandinWebApi::getMyProfilePageUri() const {
    return std::string();
}

std::string StandinWebApi::getUserProfilePageUri(const std::string&) const {
    return std::string();
}

bool StandinWebApi::setNotifyFunc(void* owner, qlwebapi::NotifyFunc func) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Owner and function change under one lock, so `deliver` never pairs one registration's owner
    // with another's function. A null function ends delivery.
    m_owner = owner;
    m_func = func;
    return true;
}

std::string StandinWebApi::getSessionObj() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_token;
}

bool StandinWebApi::initialize(const qlwebapi::QLWebApiParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first parameters win: a repeated call returns true but ignores its argument until
    // `finalize` has run.
    if (!m_is_initialized) {
        m_param = param;
        m_is_initialized = true;
    }
    return true;
}

bool StandinWebApi::finalize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the flag is cleared; the function, token and parameters remain for a later
    // `initialize`.
    m_is_initialized = false;
    return true;
}

bool StandinWebApi::deliver(const qlwebapi::NotifyEvent& event) const {
    void* owner = nullptr;
    qlwebapi::NotifyFunc func = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_is_initialized || m_func == nullptr) {
            return false;
        }
        owner = m_owner;
        func = m_func;
    }
    // Called without the lock, so the function may use this object. A delivery already past the
    // lock still reaches the old owner after a new registration, so that owner must stay alive
    // until the call returns.
    func(owner, event);
    return true;
}

void StandinWebApi::setSessionObj(const std::string& token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_token = token;
}

bool StandinWebApi::isInitialized() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_is_initialized;
}

qlwebapi::QLWebApiParam StandinWebApi::param() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_param;
}

}  // namespace VELTRANO::CoreStandin
