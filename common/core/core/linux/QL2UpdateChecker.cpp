#include "QL2UpdateChecker.h"

#include <update_checker.h>

namespace VELTRANO {

std::shared_ptr<UpdateInfo> QL2UpdateChecker::checkUpdate(const std::optional<std::string>& base_uri,
                                                          const std::optional<std::string>& directory,
                                                          const std::optional<std::string>& platform,
                                                          const std::optional<std::string>& file_name,
                                                          const std::optional<std::string>& current_version,
                                                          const std::optional<std::string>& hash_secret) {
    if (!base_uri || !directory || !platform || !file_name || !current_version || !hash_secret) {
        return nullptr;
    }
    vt_app::update_checker checker(
        {*base_uri, *directory, *platform, *file_name, *current_version, *hash_secret});
    vt_app::update_checker::update_result result;
    if (checker.do_check(result) != 0) {
        return nullptr;
    }
    return std::make_shared<UpdateInfo>(result.latest_version, result.forced, result.download_uri);
}

}  // namespace VELTRANO
