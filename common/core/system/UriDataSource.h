#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * Where the room service is: its host name and its two GraphQL endpoints. Subset of the system
 * store's endpoints that the room service client reads.
 *
 * Every operation returns a new value, never fails and may be called from any thread.
 */
class AppSyncUriDataSource {
public:
    virtual ~AppSyncUriDataSource() = default;

    /** "https://" + host + "/graphql": the endpoint for queries and mutations. */
    virtual std::string getAppSyncEndpoint() const = 0;

    /** "wss://" + host + "/graphql/realtime": the endpoint for subscriptions. */
    virtual std::string getAppSyncRealTimeEndpoint() const = 0;

    /** The configured room service host name. */
    virtual std::string getAppSyncHostName() const = 0;

protected:
    AppSyncUriDataSource() = default;
    AppSyncUriDataSource(const AppSyncUriDataSource&) = default;
    AppSyncUriDataSource& operator=(const AppSyncUriDataSource&) = default;
    AppSyncUriDataSource(AppSyncUriDataSource&&) = default;
    AppSyncUriDataSource& operator=(AppSyncUriDataSource&&) = default;
};

/**
 * The service endpoints of the system store as the room client and its peer-to-peer client read them.
 * An empty text or -1 means nothing is configured.
 */
class UriDataSource : public AppSyncUriDataSource {
public:
    ~UriDataSource() override = default;

    /** Host name of the first port-check server; empty when none is configured. */
    virtual std::string getPcs1Address() const = 0;

    /** Host name of the second port-check server; empty when none is configured. */
    virtual std::string getPcs2Address() const = 0;

    /** UDP port of the port-check servers; -1 when none is configured. */
    virtual int32_t getPcsPort() const = 0;

protected:
    UriDataSource() = default;
    UriDataSource(const UriDataSource&) = default;
    UriDataSource& operator=(const UriDataSource&) = default;
    UriDataSource(UriDataSource&&) = default;
    UriDataSource& operator=(UriDataSource&&) = default;
};

}  // namespace VELTRANO
