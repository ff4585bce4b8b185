#pragma once

#include <memory>
#include <string>

namespace VELTRANO {

/** The start parameters of the core, built by the platform bridge and passed through unchanged. */
struct CoreParameter {
    std::string platform;
    std::string language;
    std::string application_version;
    std::string os_version;
    /** Where the settings files live ("tool_window.json", "state.json", per-user folders). */
    std::string settings_directory;
    /** Where recordings go. */
    std::string record_directory;
    std::string tweet_template;
    std::string ellipsis;
    /** The process-wide usage-event logger; empty when it cannot be had. */
    std::shared_ptr<void> usage_event_logger;
};

}  // namespace VELTRANO
