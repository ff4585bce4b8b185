#pragma once

#include <memory>

namespace VELTRANO {

class AccountDataSource;
class ChatControllerDataSource;
class ChatControllerDelegate;
class CommunityDataSource;
class CommunityDelegate;
class LifecycleDataSource;
class LifecycleDelegate;
class LogCreatorDelegate;
class NavigatorDelegate;
class PreferencesDataSource;
class PreferencesDelegate;
class ProfileDataSource;
class ReceptionDataSource;
class ReceptionDelegate;
class RecorderDataSource;
class RecorderDelegate;
class RoomEditorDataSource;
class SystemDataSource;
class UriDataSource;

/** The core's services as the studio manager reaches them, asked afresh at every use; each may be empty. */
class StudioManagerDependency {
public:
    virtual ~StudioManagerDependency() = default;

    virtual std::shared_ptr<SystemDataSource> systemDataSource() const = 0;
    virtual std::shared_ptr<UriDataSource> uriDataSource() const = 0;
    virtual std::shared_ptr<PreferencesDataSource> preferencesDataSource() const = 0;
    virtual std::shared_ptr<PreferencesDelegate> preferencesDelegate() const = 0;
    virtual std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const = 0;
    virtual std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const = 0;
    virtual std::shared_ptr<NavigatorDelegate> navigatorDelegate() const = 0;
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;
    virtual std::shared_ptr<ProfileDataSource> profileDataSource() const = 0;
    virtual std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const = 0;
    virtual std::shared_ptr<ReceptionDataSource> receptionDataSource() const = 0;
    virtual std::shared_ptr<ReceptionDelegate> receptionDelegate() const = 0;
    virtual std::shared_ptr<CommunityDataSource> communityDataSource() const = 0;
    virtual std::shared_ptr<CommunityDelegate> communityDelegate() const = 0;
    virtual std::shared_ptr<RecorderDataSource> recorderDataSource() const = 0;
    virtual std::shared_ptr<RecorderDelegate> recorderDelegate() const = 0;
    virtual std::shared_ptr<ChatControllerDataSource> chatControllerDataSource() const = 0;
    virtual std::shared_ptr<ChatControllerDelegate> chatControllerDelegate() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;

protected:
    StudioManagerDependency() = default;
    StudioManagerDependency(const StudioManagerDependency&) = default;
    StudioManagerDependency& operator=(const StudioManagerDependency&) = default;
    StudioManagerDependency(StudioManagerDependency&&) = default;
    StudioManagerDependency& operator=(StudioManagerDependency&&) = default;
};

}  // namespace VELTRANO
