#pragma once

#include "User.h"

#include <optional>
#include <string>

namespace VELTRANO {

/** The community's read side: the user cache. Main thread. */
class CommunityDataSource {
public:
    virtual ~CommunityDataSource() = default;

    /** The cached record of a user; none for an empty id or a user not cached. */
    virtual std::optional<User> getUser(const std::string& user_id) const {
        (void)user_id;
        return std::nullopt;
    }

protected:
    CommunityDataSource() = default;
    CommunityDataSource(const CommunityDataSource&) = default;
    CommunityDataSource& operator=(const CommunityDataSource&) = default;
    CommunityDataSource(CommunityDataSource&&) = default;
    CommunityDataSource& operator=(CommunityDataSource&&) = default;
};

}  // namespace VELTRANO
