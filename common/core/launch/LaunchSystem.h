#pragma once

#include "LaunchOptionDataSource.h"
#include "LaunchParameter.h"

#include <ApiEnvironment.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

class SettingSystem;

/**
 * Runs first thing at start-up and last thing at exit, and serves the launch options in between: the
 * settings file "option.json" of the option folder, whose keys override the service addresses, and a
 * developer debug mode unlocked by a dated token under "debugModeForLocal".
 *
 * `launch`, in order: loads the options (their values cleaned up as they load), checks the debug token,
 * starts the internal log (DEBUG level in debug mode, else INFO), imports the version-1 settings, applies
 * the stored country and room draft, upgrades the settings files, records the launched version in
 * "version.json". The local encryption must be installed before, so that the upgrade reads and writes
 * the encrypted files. `quit` ends the usage-event logger's task, then the internal log.
 *
 * `launch` and `quit` run on the controlling (main) thread; the getters may be read on any thread. Never
 * throws.
 */
class LaunchSystem final : public LaunchOptionDataSource {
public:
    static constexpr const char* kOptionFileName = "option.json";
    static constexpr const char* kVersionFileName = "version.json";

    struct Key {
        static constexpr const char* nsgmServerAddress = "nsgmServerAddress";
        static constexpr const char* nsgmServerPort = "nsgmServerPort";
        static constexpr const char* nsgmRealmId = "nsgmRealmId";
        static constexpr const char* websiteUri = "websiteUri";
        static constexpr const char* webApiUri = "webApiUri";
        static constexpr const char* rtpDscp = "rtpDscp";
        static constexpr const char* apiEnvironment = "apiEnvironment";
        static constexpr const char* appSyncHostName = "appSyncHostName";
        static constexpr const char* pcs1Address = "pcs1Address";
        static constexpr const char* pcs2Address = "pcs2Address";
        static constexpr const char* pcsPort = "pcsPort";
        static constexpr const char* rs4Uri = "rs4Uri";
        static constexpr const char* rs6Uri = "rs6Uri";
        static constexpr const char* lineStatusUri = "lineStatusUri";
        static constexpr const char* updateCheckFileName = "updateCheckFileName";
        static constexpr const char* isEnabledIpv6 = "isEnabledIpv6";
        static constexpr const char* debugModeForLocal = "debugModeForLocal";
    };
    /** Longest rendezvous server address kept, in bytes (cut at a character boundary). */
    static constexpr std::size_t kMaxNsgmServerAddressBytes = 253;
    /** Highest rendezvous realm. */
    static constexpr uint32_t kMaxNsgmRealmId = 4;
    /** The DSCP that replaces one outside 0 to 63. */
    static constexpr int64_t kDefaultRtpDscp = 56;

    /** The process-wide launch system, made on first use. Any thread. */
    static LaunchSystem& shared();

    LaunchSystem();
    ~LaunchSystem() override;
    LaunchSystem(const LaunchSystem&) = delete;
    LaunchSystem& operator=(const LaunchSystem&) = delete;
    LaunchSystem(LaunchSystem&&) = delete;
    LaunchSystem& operator=(LaunchSystem&&) = delete;

    /**
     * The start-up sequence above. An empty option folder loads no options and a missing or unreadable
     * "option.json" leaves every option unset; an empty log folder starts no log, one that cannot be made
     * neither; the settings steps run only with a settings folder. Reports nothing.
     */
    void launch(const LaunchParameter& parameter);

    /** Ends the usage-event logger's task when the logger was made, then the internal log when `launch`
     *  started it (its queued lines are written first). May run without `launch`. */
    void quit();

    // LaunchOptionDataSource
    std::optional<std::string> getAppSyncHostName() const override;
    std::optional<std::string> getNsgmServerAddress() const override;
    std::optional<int32_t> getNsgmServerPort() const override;
    std::optional<int32_t> getNsgmRealmId() const override;
    /** Only an "https://" address (with a final "/"): tokens and the client secret travel there. */
    std::optional<std::string> getWebApiUri() const override;
    std::optional<std::string> getWebsiteUri() const override;
    std::optional<std::string> getPcs1Address() const override;
    std::optional<std::string> getPcs2Address() const override;
    std::optional<int32_t> getPcsPort() const override;
    std::optional<std::string> getRs4Uri() const override;
    std::optional<std::string> getRs6Uri() const override;
    std::optional<std::string> getLineStatusUri() const override;
    std::optional<std::string> getUpdateCheckFileName() const override;
    std::optional<int32_t> getRtpDscp() const override;
    std::optional<bool> isEnabledIpv6() const override;

    /** Production unless the debug mode is on and "apiEnvironment" names a known environment. */
    ApiEnvironment getWebApiEnvironment() const;
    /** Whether the debug token of the last `launch` unlocked the debug mode. */
    bool isDebug() const { return m_is_debug.load(); }
    /** Writes the options back; false without options or when writing fails. */
    bool save();

    /**
     * The clean-up of freshly loaded (pending) options, run by the option store before it commits:
     * the rendezvous address cut to 253 bytes, its port outside 0 to 65535 made 0, its realm limited to
     * 4 (read unsigned), the DSCP outside 0 to 63 made 56, and both base addresses made absolute with a
     * final "/" (the web site keeps "http://" or "https://", the web service only "https://"; anything
     * else becomes its built-in default). Values of another type are left for the getters to ignore.
     */
    static void sanitizeOptions(SettingSystem& options);
    /** The web-site address rule. */
    static std::string sanitizeWebsiteUri(const std::string& uri);
    /** The web-service address rule. */
    static std::string sanitizeWebApiUri(const std::string& uri);

private:
    class Cleaner;

    std::shared_ptr<SettingSystem> options() const;
    std::optional<std::string> textOption(const char* key) const;
    std::optional<int32_t> integerOption(const char* key) const;
    void loadOption(const std::string& option_directory);
    void applyDebugMode();
    void startInternalLog(const std::string& folder);
    static void upgradeSettings(const LaunchParameter& parameter);
    static void recordVersion(const LaunchParameter& parameter);

    mutable std::mutex m_mutex;
    std::shared_ptr<SettingSystem> m_options;
    std::shared_ptr<Cleaner> m_cleaner;
    std::atomic<bool> m_is_debug{false};
    bool m_is_log_started = false;
};

}  // namespace VELTRANO
