#pragma once

#include <memory>
#include <utility>
#include <optional>
#include <string>

namespace VELTRANO {

/** What a successful update check found, for the platform layer. */
class UpdateInfo final {
public:
    UpdateInfo(std::string latest_version, bool is_mandatory, std::string download_uri)
        : m_latest_version(std::move(latest_version)),
          m_is_mandatory(is_mandatory),
          m_download_uri(std::move(download_uri)) {}

    const std::string& latestVersion() const { return m_latest_version; }
    bool isMandatory() const { return m_is_mandatory; }
    const std::string& downloadUri() const { return m_download_uri; }

private:
    std::string m_latest_version;
    bool m_is_mandatory;
    std::string m_download_uri;
};

/** The update check as the platform layer runs it. Blocks for up to 5000 ms; any thread. */
class QL2UpdateChecker final {
public:
    QL2UpdateChecker() = delete;

    /**
     * Checks the list at base + directory + "/" + platform + "/" + file name against the current version
     * and the hash secret. Empty when any argument is missing or the check fails; otherwise the newest
     * listed version, whether a newer forced update is listed, and the list's (https) download address,
     * "" when it gives none. Whether the version is newer is not passed on.
     */
    static std::shared_ptr<UpdateInfo> checkUpdate(const std::optional<std::string>& base_uri,
                                                   const std::optional<std::string>& directory,
                                                   const std::optional<std::string>& platform,
                                                   const std::optional<std::string>& file_name,
                                                   const std::optional<std::string>& current_version,
                                                   const std::optional<std::string>& hash_secret);
};

}  // namespace VELTRANO
