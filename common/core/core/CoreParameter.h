#pragma once

#include <Language.h>
#include <Platform.h>
#include <PlatformUtility.h>
#include <Version.h>

namespace evtlog {
class EventLoggerCore;
}

#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

/** The start parameters of the core, built by the platform bridge and passed through unchanged. */
struct CoreParameter {
    /** Absent when the shell's platform key is not one the core knows. */
    std::optional<Platform> platform;
    /** Absent when the shell's language key is not one the core knows. */
    std::optional<Language> language;
    /** Absent when the shell's version text is no version. */
    std::optional<Version> application_version;
    std::string os_version;
    /** Where the settings files live ("tool_window.json", "state.json", per-user folders). */
    std::string settings_directory;
    /** Where recordings go. */
    std::string record_directory;
    std::string tweet_template;
    std::string ellipsis;
    /** The process-wide usage-event logger (not owned; it lives to the end of the process); none when it
     *  cannot be had, and then usage events are dropped. */
    evtlog::EventLoggerCore* logger = nullptr;

    /** The usage log's version text: "KEY vX.Y.Z" with the platform's key, else "vX.Y.Z" (0.0.0 when
     *  the version is unset). */
    std::string logVersionString() const {
        const std::string version = "v" + application_version.value_or(Version()).string();
        const std::string key = platform ? PlatformUtility::key(*platform) : std::string();
        return key.empty() ? version : key + " " + version;
    }
};

}  // namespace VELTRANO
