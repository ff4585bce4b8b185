#pragma once

#include "LaunchParameter.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace VELTRANO {

class SettingSystem;

/**
 * Runs first thing at start-up and last thing at exit, and serves the launch options in between: the
 * settings file "option.json" of the option folder, whose keys override the service addresses.
 *
 * As far as it goes here: `launch` loads the launch options and starts the internal diagnostic log;
 * the settings migration and upgrade and the record of the launched version belong to the settings and
 * account subsystems and are not run yet. `quit` ends the internal log (no usage-event logger exists
 * yet). Launch options are read as stored, without the clean-up of their values.
 *
 * `launch` and `quit` run on the controlling (main) thread; the getters may be read on any thread. Never
 * throws.
 */
class LaunchSystem final {
public:
    static constexpr const char* kOptionFileName = "option.json";
    static constexpr const char* kWebApiUriKey = "webApiUri";
    static constexpr const char* kWebsiteUriKey = "websiteUri";

    /** The process-wide launch system, made on first use. Any thread. */
    static LaunchSystem& shared();

    LaunchSystem();
    ~LaunchSystem();
    LaunchSystem(const LaunchSystem&) = delete;
    LaunchSystem& operator=(const LaunchSystem&) = delete;
    LaunchSystem(LaunchSystem&&) = delete;
    LaunchSystem& operator=(LaunchSystem&&) = delete;

    /**
     * Loads "option.json" from the option folder (replacing options loaded before; an empty folder loads
     * none, a missing or unreadable file leaves every option unset), then, when the log folder is not
     * empty, makes it with its missing parents and starts the internal log there at level INFO. A log
     * folder that cannot be made starts no log; the rest still runs. Reports nothing.
     */
    void launch(const LaunchParameter& parameter);

    /** Ends the internal log when `launch` started it (its queued lines are written first). May run
     *  without `launch`. */
    void quit();

    /** The option "webApiUri" when the options are loaded and it holds a text; else none. */
    std::optional<std::string> getWebApiUri() const;
    /** The option "websiteUri" when the options are loaded and it holds a text; else none. */
    std::optional<std::string> getWebsiteUri() const;

private:
    std::optional<std::string> textOption(const char* key) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<SettingSystem> m_options;
    bool m_is_log_started = false;
};

}  // namespace VELTRANO
