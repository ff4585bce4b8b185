#pragma once

#include "CommunityDataSource.h"
#include "CommunityDelegate.h"

namespace VELTRANO {

/** The community (other users, favourites, blocks, reports, the user cache) as the composition root builds
 *  and ends it. Main thread. */
class ICommunity : public CommunityDataSource, public CommunityDelegate {
public:
    ~ICommunity() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    ICommunity() = default;
    ICommunity(const ICommunity&) = default;
    ICommunity& operator=(const ICommunity&) = default;
    ICommunity(ICommunity&&) = default;
    ICommunity& operator=(ICommunity&&) = default;
};

}  // namespace VELTRANO
