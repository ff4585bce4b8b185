#pragma once

#include "ProfileDataSource.h"
#include "ProfileDelegate.h"

namespace VELTRANO {

/** The own profile's manager as the composition root builds and ends it. Main thread. */
class IProfileManager : public ProfileDataSource, public ProfileDelegate {
public:
    ~IProfileManager() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    IProfileManager() = default;
    IProfileManager(const IProfileManager&) = default;
    IProfileManager& operator=(const IProfileManager&) = default;
    IProfileManager(IProfileManager&&) = default;
    IProfileManager& operator=(IProfileManager&&) = default;
};

}  // namespace VELTRANO
