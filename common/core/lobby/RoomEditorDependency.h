#pragma once

#include <memory>

namespace VELTRANO {

class AccountDataSource;
class LogCreatorDelegate;
class PreferencesDataSource;
class PreferencesDelegate;
class UriDataSource;

/** What the room editor reads of the composition root; each answer may be empty. */
class RoomEditorDependency {
public:
    virtual ~RoomEditorDependency() = default;

    /** The drafts of the room form. */
    virtual std::shared_ptr<PreferencesDataSource> preferencesDataSource() const = 0;
    virtual std::shared_ptr<PreferencesDelegate> preferencesDelegate() const = 0;
    /** The signed-in user, the owner of changed rooms. */
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;
    /** The web service's base address of the shareable links. */
    virtual std::shared_ptr<UriDataSource> uriDataSource() const = 0;

protected:
    RoomEditorDependency() = default;
    RoomEditorDependency(const RoomEditorDependency&) = default;
    RoomEditorDependency& operator=(const RoomEditorDependency&) = default;
    RoomEditorDependency(RoomEditorDependency&&) = default;
    RoomEditorDependency& operator=(RoomEditorDependency&&) = default;
};

}  // namespace VELTRANO
