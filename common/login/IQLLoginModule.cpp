#include "IQLLoginModule.h"

#include <utility>

namespace qllogin {

bool IQLLoginModule::SetLoginResultCallback(void* context, LoginCallback callback) {
    if (!callback) {
        return false;
    }
    const std::lock_guard lock(m_login_mutex);
    m_login_context = context;
    m_login_callback = std::move(callback);
    return true;
}

bool IQLLoginModule::SetLogoutResultCallback(void* context, LogoutCallback callback) {
    if (!callback) {
        return false;
    }
    const std::lock_guard lock(m_logout_mutex);
    m_logout_context = context;
    m_logout_callback = std::move(callback);
    return true;
}

void IQLLoginModule::ClearCallbacks() {
    const std::scoped_lock lock(m_login_mutex, m_logout_mutex);
    ClearLocked();
}

void IQLLoginModule::ClearCallbacksOf(const void* context) {
    const std::scoped_lock lock(m_login_mutex, m_logout_mutex);
    if (context != nullptr && (m_login_context == context || m_logout_context == context)) {
        ClearLocked();
    }
}

void IQLLoginModule::ClearLocked() {
    m_login_callback = [](void*, const LoginResult&) {};
    m_logout_callback = [](void*, const LogoutResult&) {};
    m_login_context = nullptr;
    m_logout_context = nullptr;
    ++m_generation;
}

uint64_t IQLLoginModule::CurrentGeneration() const {
    return m_generation.load();
}

void IQLLoginModule::InvokeLoginCallback(const LoginResult& result, uint64_t generation) {
    const std::lock_guard lock(m_login_mutex);
    if (generation == m_generation.load()) {
        m_login_callback(m_login_context, result);
    }
}

void IQLLoginModule::InvokeLogoutCallback(const LogoutResult& result, uint64_t generation) {
    const std::lock_guard lock(m_logout_mutex);
    if (generation == m_generation.load()) {
        m_logout_callback(m_logout_context, result);
    }
}

}  // namespace qllogin
