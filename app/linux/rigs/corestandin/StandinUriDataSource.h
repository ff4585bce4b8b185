/*
 * Answers endpoint queries from one in-memory set of values, which can be replaced while other
 * threads read. Each getter goes through `read`, which copies the whole set under the mutex, and
 * then picks or builds its answer from that copy without holding the lock.
 */
#pragma once

#include <UriDataSource.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace VELTRANO::CoreStandin {

/** The system store's endpoints as fixed values; everything unset at first. Any thread. */
class StandinUriDataSource final : public UriDataSource {
public:
    struct Endpoints {
        std::string app_sync_host;
        std::string pcs1_address;
        std::string pcs2_address;
        // The value -1 marks a port, and below a DSCP, that has not been set; the getters pass it
        // on unchanged.
        std::int32_t pcs_port = -1;
        std::string rs4_uri;
        std::string rs6_uri;
        std::string line_status_uri;
        std::int32_t rtp_dscp = -1;
    };

    StandinUriDataSource() = default;
    explicit StandinUriDataSource(Endpoints endpoints) : m_endpoints(std::move(endpoints)) {}

    std::string getAppSyncEndpoint() const override {
        // The endpoint is built from the bare host, so `app_sync_host` must carry no scheme or
        // path. An empty host gives an empty string instead of a scheme and path around nothing,
        // so callers can still tell that it is unset.
        const std::string host = read().app_sync_host;
        return host.empty() ? std::string() : "https://" + host + "/graphql";
    }
    std::string getAppSyncRealTimeEndpoint() const override {
        const std::string host = read().app_sync_host;
        return host.empty() ? std::string() : "wss://" + host + "/graphql/realtime";
    }
    std::string getAppSyncHostName() const override { return read().app_sync_host; }
    std::string getPcs1Address() const override { return read().pcs1_address; }
    std::string getPcs2Address() const override { return read().pcs2_address; }
    int32_t getPcsPort() const override { return read().pcs_port; }
    std::string getRs4Uri() const override { return read().rs4_uri; }
    std::string getRs6Uri() const override { return read().rs6_uri; }
    std::string getLineStatusUri() const override { return read().line_status_uri; }
    int32_t getRtpDscp() const override { return read().rtp_dscp; }

    // Replaces the whole set: fields the caller leaves out fall back to their defaults instead of
    // keeping their earlier values.
    void setEndpoints(Endpoints endpoints) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endpoints = std::move(endpoints);
    }

private:
    Endpoints read() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_endpoints;
    }

    mutable std::mutex m_mutex;
    Endpoints m_endpoints;
};

}  // namespace VELTRANO::CoreStandin
