#pragma once

namespace VELTRANO {

/** The community (other users, favourites, blocks) as the composition root builds and ends it. Main thread.
 */
class ICommunity {
public:
    virtual ~ICommunity() = default;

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
