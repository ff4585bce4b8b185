#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The endpoint overrides of the launch options, as stored (after their clean-up at load). Each answers
 * none when the options are not loaded, the key is absent or its value has another type. The built-in
 * defaults belong to the system store. Any thread.
 */
class LaunchOptionDataSource {
public:
    virtual ~LaunchOptionDataSource() = default;

    virtual std::optional<std::string> getAppSyncHostName() const = 0;
    virtual std::optional<std::string> getNsgmServerAddress() const = 0;
    virtual std::optional<int32_t> getNsgmServerPort() const = 0;
    virtual std::optional<int32_t> getNsgmRealmId() const = 0;
    virtual std::optional<std::string> getWebApiUri() const = 0;
    virtual std::optional<std::string> getWebsiteUri() const = 0;
    virtual std::optional<std::string> getPcs1Address() const = 0;
    virtual std::optional<std::string> getPcs2Address() const = 0;
    virtual std::optional<int32_t> getPcsPort() const = 0;
    virtual std::optional<std::string> getRs4Uri() const = 0;
    virtual std::optional<std::string> getRs6Uri() const = 0;
    virtual std::optional<std::string> getLineStatusUri() const = 0;
    virtual std::optional<std::string> getUpdateCheckFileName() const = 0;
    virtual std::optional<int32_t> getRtpDscp() const = 0;
    virtual std::optional<bool> isEnabledIpv6() const = 0;

protected:
    LaunchOptionDataSource() = default;
    LaunchOptionDataSource(const LaunchOptionDataSource&) = default;
    LaunchOptionDataSource& operator=(const LaunchOptionDataSource&) = default;
    LaunchOptionDataSource(LaunchOptionDataSource&&) = default;
    LaunchOptionDataSource& operator=(LaunchOptionDataSource&&) = default;
};

}  // namespace VELTRANO
