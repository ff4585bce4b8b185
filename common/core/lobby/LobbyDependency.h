#pragma once

#include <memory>

namespace VELTRANO {

class LogCreatorDelegate;
class PreferencesDataSource;
class PreferencesDelegate;
class SystemDataSource;
class UriDataSource;

/** What the lobby reads of the composition root; each answer may be empty. */
class LobbyDependency {
public:
    virtual ~LobbyDependency() = default;

    /** The language of the tag labels the search looks at. */
    virtual std::shared_ptr<SystemDataSource> systemDataSource() const = 0;
    /** The web service's base address of the shareable links. */
    virtual std::shared_ptr<UriDataSource> uriDataSource() const = 0;
    /** Where the filter is kept between runs. */
    virtual std::shared_ptr<PreferencesDataSource> preferencesDataSource() const = 0;
    virtual std::shared_ptr<PreferencesDelegate> preferencesDelegate() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;

protected:
    LobbyDependency() = default;
    LobbyDependency(const LobbyDependency&) = default;
    LobbyDependency& operator=(const LobbyDependency&) = default;
    LobbyDependency(LobbyDependency&&) = default;
    LobbyDependency& operator=(LobbyDependency&&) = default;
};

}  // namespace VELTRANO
