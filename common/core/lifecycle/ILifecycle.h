#pragma once

#include "LifecycleDataSource.h"
#include "LifecycleDelegate.h"

namespace VELTRANO {

/** The lifecycle's read and write sides together. */
class ILifecycle : public LifecycleDataSource, public LifecycleDelegate {
public:
    ~ILifecycle() override = default;

protected:
    ILifecycle() = default;
    ILifecycle(const ILifecycle&) = default;
    ILifecycle& operator=(const ILifecycle&) = default;
    ILifecycle(ILifecycle&&) = default;
    ILifecycle& operator=(ILifecycle&&) = default;
};

}  // namespace VELTRANO
