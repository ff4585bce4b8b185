#pragma once

#include <UriDataSource.h>

#include <string>

namespace VELTRANO {

/** The room service endpoints of one fixed host (a name, or "address:port"); no port-check servers. */
class VTFixedUriDataSource final : public UriDataSource {
public:
    explicit VTFixedUriDataSource(std::string host) : m_host(std::move(host)) {}

    std::string getAppSyncEndpoint() const override { return "https://" + m_host + "/graphql"; }
    std::string getAppSyncRealTimeEndpoint() const override {
        return "wss://" + m_host + "/graphql/realtime";
    }
    std::string getAppSyncHostName() const override { return m_host; }
    std::string getPcs1Address() const override { return std::string(); }
    std::string getPcs2Address() const override { return std::string(); }
    int32_t getPcsPort() const override { return -1; }

private:
    std::string m_host;
};

}  // namespace VELTRANO
