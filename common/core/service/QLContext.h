/*
 * Hands two plain pointers to the services through a shared object, which `QLService` holds
 * weakly, so someone else must keep it alive.
 */
#pragma once

#include "QLContextDataSource.h"

#include <memory>

namespace VELTRANO {

/** Carries the engine and the web-service client to the services; owns neither. */
class QLContext final : public std::enable_shared_from_this<QLContext>, public QLContextDataSource {
public:
    // Either pointer may be null, and both objects must outlive their use through this context.
    QLContext(QLApp* app, qlwebapi::IQLWebApi* web_api) : m_app(app), m_web_api(web_api) {}
    ~QLContext() override = default;
    QLContext(const QLContext&) = delete;
    QLContext& operator=(const QLContext&) = delete;
    QLContext(QLContext&&) = delete;
    QLContext& operator=(QLContext&&) = delete;

    QLApp* qlApp() const override { return m_app; }
    qlwebapi::IQLWebApi* qlWebApi() const override { return m_web_api; }

private:
    QLApp* m_app;
    qlwebapi::IQLWebApi* m_web_api;
};

}  // namespace VELTRANO
