#pragma once

#include <string>
#include <vector>

namespace VELTRANO {

/** What the shell hands the launch system at start-up, in the shell's order. */
struct LaunchParameter {
    std::string app_version;
    std::string settings_directory;
    std::string v1_settings_directory;
    /** The folder of "option.json". */
    std::string option_directory;
    /** The folder of the internal diagnostic log; empty: no internal log. */
    std::string internal_log_directory;
    std::string stored_access_token;
    std::string stored_refresh_token;
    std::string stored_country_code;
    std::vector<std::string> stored_preferred_country_codes;
    std::string stored_last_creation_room_name;
    std::string stored_last_creation_room_password;
};

}  // namespace VELTRANO
