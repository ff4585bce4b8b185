#pragma once

#include "Service.h"

#include <CoreContextDataSource.h>

#include <memory>

namespace VELTRANO {

/** A service that reads the composition root (managers, stores, other services), held weakly. */
class CoreService : public Service {
public:
    using Service::Service;
    ~CoreService() override = default;
    CoreService(const CoreService&) = delete;
    CoreService& operator=(const CoreService&) = delete;
    CoreService(CoreService&&) = delete;
    CoreService& operator=(CoreService&&) = delete;

    /** Keeps the data source weakly, replacing an earlier one. */
    void setCoreContextDataSource(const std::shared_ptr<CoreContextDataSource>& data_source) {
        m_core_context = data_source;
    }

protected:
    /** `ServiceError::internal` with a detail text of its own: the answer when a manager is not reachable. */
    static ServiceError internalError(const char* message) {
        ServiceError error = ServiceError::internal;
        error.message = message;
        return error;
    }
    /** The data source, locked for one use; empty once the core context is gone. */
    std::shared_ptr<CoreContextDataSource> coreContextDataSource() const { return m_core_context.lock(); }

private:
    std::weak_ptr<CoreContextDataSource> m_core_context;
};

}  // namespace VELTRANO
