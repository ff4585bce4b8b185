#pragma once

#include <memory>

namespace VELTRANO {

class LogCreatorDelegate;
class ProfileDataSource;
class ProfileDelegate;

/** What the community asks of the core: the own profile's two sides and the usage events. Each may be
 *  empty. */
class CommunityDependency {
public:
    virtual ~CommunityDependency() = default;
    virtual std::shared_ptr<ProfileDataSource> profileDataSource() const = 0;
    virtual std::shared_ptr<ProfileDelegate> profileDelegate() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;

protected:
    CommunityDependency() = default;
    CommunityDependency(const CommunityDependency&) = default;
    CommunityDependency& operator=(const CommunityDependency&) = default;
    CommunityDependency(CommunityDependency&&) = default;
    CommunityDependency& operator=(CommunityDependency&&) = default;
};

}  // namespace VELTRANO
