/*
 * Keeps the core context and the engine context of the process and passes calls on to them. The
 * engine context has to be set with initializeQLContext before initialize, which otherwise leaves
 * the new core context unbuilt. A call first copies the pointer it needs under the mutex and then
 * works on the copy, so the lock is not held while a context runs. Shutting down takes
 * finalizePhase1, which also drops the engine context, and then finalizePhase2, which drops the
 * core context.
 */
#include "Core.h"

#include "CoreContext.h"

#include <QLContext.h>
#include <vtinternallog.h>

#include <exception>

#include <utility>

namespace VELTRANO {

Core& Core::shared() {
    static Core core;
    return core;
}

Core::~Core() {
    // The engine context goes first, as the managers may still look at the engine while they go.
    std::shared_ptr<QLContext> ql_context;
    // Both pointers are moved out under the lock and released after it: a manager that asks the
    // core for a context while it is destroyed would otherwise lock a mutex its own thread already
    // holds.
    std::shared_ptr<CoreContext> core_context;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ql_context = std::move(m_ql_context);
        core_context = std::move(m_core_context);
    }
    ql_context.reset();
    core_context.reset();
}

std::shared_ptr<CoreContext> Core::coreContext() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_core_context;
}

std::shared_ptr<QLContext> Core::qlContext() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ql_context;
}

void Core::initializeQLContext(QLApp* app, qlwebapi::IQLWebApi* web_api) {
    auto replaced = std::make_shared<QLContext>(app, web_api);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ql_context.swap(replaced);
    }
    // `replaced` now holds the old context, released here outside the lock.
}

void Core::initialize(const CoreParameter& parameter) {
    auto fresh = std::make_shared<CoreContext>();
    std::shared_ptr<CoreContext> replaced;
    std::shared_ptr<QLContext> ql_context;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The new context is in place before it is built, so parts that ask the core during the
        // build find this one, not the old one. The old one is released outside the lock, before
        // the build starts.
        replaced = std::exchange(m_core_context, fresh);
        ql_context = m_ql_context;
    }
    replaced.reset();
    if (!ql_context) {
        return;
    }
    try {
        fresh->initialize(parameter, ql_context);
    } catch (const std::exception& error) {
        // The part built so far stays: both shut-down phases skip what was never made.
        addILog(std::string("core initialize stopped: ") + error.what(), IVTInternalLog::OTHER,
                IVTInternalLog::ERR);
    } catch (...) {
        addILog("core initialize stopped", IVTInternalLog::OTHER, IVTInternalLog::ERR);
    }
}

void Core::finalizePhase1() {
    if (const auto context = coreContext()) {
        context->finalizePhase1();
    }
    std::shared_ptr<QLContext> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The move leaves the member empty at once; the engine context itself ends with
        // `released`, after the lock is gone, unless another thread still holds a copy.
        released = std::move(m_ql_context);
    }
}

void Core::finalizePhase2() {
    const auto context = coreContext();
    if (!context) {
        return;
    }
    context->finalizePhase2();
    std::shared_ptr<CoreContext> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock was free while phase 2 ran, so the member is dropped only if it is still the
        // context that was finalised; a newer one stays.
        if (m_core_context == context) {
            released = std::move(m_core_context);
        }
    }
}

void Core::login() {
    if (const auto context = coreContext()) {
        context->login();
    }
}

void Core::save() {
    if (const auto context = coreContext()) {
        context->save();
    }
}

void Core::request(const std::string& command, const std::string& tool_id) {
    if (const auto context = coreContext()) {
        context->request(command, tool_id);
    }
}

std::string Core::runUriCommand(const std::string& uri) {
    const auto context = coreContext();
    return context ? context->runUriCommand(uri) : std::string();
}

std::string Core::getLogId() {
    const auto context = coreContext();
    return context ? context->getLogId() : std::string();
}

std::shared_ptr<CoreContext> Core::context() const {
    return coreContext();
}

QLApp* Core::qlApp() const {
    const auto ql_context = qlContext();
    return ql_context ? ql_context->qlApp() : nullptr;
}

qlwebapi::IQLWebApi* Core::qlWebApi() const {
    const auto ql_context = qlContext();
    return ql_context ? ql_context->qlWebApi() : nullptr;
}

std::shared_ptr<WidgetManager> Core::widgetManager(int32_t panel_id) const {
    const auto context = coreContext();
    return context ? context->widgetManager(panel_id) : nullptr;
}

void Core::bridgeWidgetNotification(int widget_id, int panel_id, const std::string& entity_id) {
    std::shared_ptr<CoreContext> context;
    std::shared_ptr<QLContext> ql_context;
    {
        // Both copies are taken under one lock, so they belong to the same moment; two separate
        // calls could pair contexts from before and after a change.
        std::lock_guard<std::mutex> lock(m_mutex);
        context = m_core_context;
        ql_context = m_ql_context;
    }
    if (context && ql_context) {
        context->bridgeWidgetNotification(ql_context->qlApp(), widget_id, panel_id, entity_id);
    }
}

}  // namespace VELTRANO
