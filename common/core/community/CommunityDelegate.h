#pragma once

#include <string>

namespace VELTRANO {

/** The community's action side. Main thread. */
class CommunityDelegate {
public:
    virtual ~CommunityDelegate() = default;

    /** Fetches a user's profile into the cache; a change posts bus key 15 with the user id. */
    virtual void fetchProfile(const std::string& user_id, bool full) { (void)user_id, (void)full; }

protected:
    CommunityDelegate() = default;
    CommunityDelegate(const CommunityDelegate&) = default;
    CommunityDelegate& operator=(const CommunityDelegate&) = default;
    CommunityDelegate(CommunityDelegate&&) = default;
    CommunityDelegate& operator=(CommunityDelegate&&) = default;
};

}  // namespace VELTRANO
