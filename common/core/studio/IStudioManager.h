#pragma once

#include "StudioDataSource.h"
#include "StudioDelegate.h"

namespace VELTRANO {

/** The studio manager (the session the user is in): both its sides, as the composition root builds,
 *  drives and ends it. Main thread. */
class IStudioManager : public StudioDataSource, public StudioDelegate {
public:
    ~IStudioManager() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    IStudioManager() = default;
    IStudioManager(const IStudioManager&) = default;
    IStudioManager& operator=(const IStudioManager&) = default;
    IStudioManager(IStudioManager&&) = default;
    IStudioManager& operator=(IStudioManager&&) = default;
};

}  // namespace VELTRANO
