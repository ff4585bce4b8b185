#pragma once

#include "CoreParameter.h"

#include <IWidgetBridge.h>

#include <memory>
#include <mutex>
#include <string>

class QLApp;
namespace qlwebapi {
class IQLWebApi;
}

namespace VELTRANO {

class CoreContext;
class QLContext;

/**
 * The one process-wide entry into the application core: it owns the composition root (`CoreContext`)
 * and the engine context (`QLContext`) and forwards to them. Its two pointers are guarded by a mutex, so
 * the login worker may read `context`, `qlApp` and `qlWebApi` while the main thread tears down; every
 * forwarded call runs on a copy taken under the lock, outside it. Never throws.
 */
class Core final : public IWidgetBridge {
public:
    /** The process-wide core, made on first use. Any thread. */
    static Core& shared();

    Core() = default;
    ~Core() override;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    Core(Core&&) = delete;
    Core& operator=(Core&&) = delete;

    /** Replaces the engine context with a new one holding both pointers (neither is owned). Main thread. */
    void initializeQLContext(QLApp* app, qlwebapi::IQLWebApi* web_api);

    /**
     * Replaces the core context with a new, empty one and builds it only when an engine context exists;
     * without one the new context stays unbuilt and every later forwarding call does nothing. A part of
     * the core that throws while it is built stops the build there (an internal-log error line); what was
     * built stays and shuts down as usual. Main thread.
     */
    void initialize(const CoreParameter& parameter);

    /** Shut-down phase 1 of the core context (if any); then drops the engine context in every case. */
    void finalizePhase1();

    /** Shut-down phase 2 of the core context and drops it; nothing without one. */
    void finalizePhase2();

    void login();
    void save();

    /** Hands a tool page's command (Base64 JSON) to the core context; nothing without one. */
    void request(const std::string& command, const std::string& tool_id);

    /** The path of the URI command acted on, or "" (also without a core context). */
    std::string runUriCommand(const std::string& uri);

    /** The account's log id, or "" (also without a core context). */
    std::string getLogId();

    /** A copy of the core context pointer (may be empty); the copy keeps the context alive. Any thread. */
    std::shared_ptr<CoreContext> context() const;

    /** The engine of the engine context, or null. Any thread. */
    QLApp* qlApp() const;

    /** The web-service client of the engine context, or null. Any thread. */
    qlwebapi::IQLWebApi* qlWebApi() const;

    /** The core context's widget manager of `panel_id`; empty without a core context. Any thread. */
    std::shared_ptr<WidgetManager> widgetManager(int32_t panel_id) const override;

    /** One engine widget changed: forwarded only while both contexts exist. Main thread. */
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string& entity_id) override;

private:
    std::shared_ptr<CoreContext> coreContext() const;
    std::shared_ptr<QLContext> qlContext() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<CoreContext> m_core_context;
    std::shared_ptr<QLContext> m_ql_context;
};

}  // namespace VELTRANO
