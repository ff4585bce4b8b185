#pragma once

#include "ProfileDataSource.h"
#include "ProfileDelegate.h"

namespace VELTRANO {

/** The own profile's manager as the composition root builds, hands out and ends it. */
class IProfile : public ProfileDataSource, public ProfileDelegate {
public:
    ~IProfile() override = default;

    /** Subscribes to the bus. Main thread. */
    virtual void initialize() = 0;
    /** Drops every subscription. Main thread. */
    virtual void finalize() = 0;

protected:
    IProfile() = default;
    IProfile(const IProfile&) = default;
    IProfile& operator=(const IProfile&) = default;
    IProfile(IProfile&&) = default;
    IProfile& operator=(IProfile&&) = default;
};

}  // namespace VELTRANO
