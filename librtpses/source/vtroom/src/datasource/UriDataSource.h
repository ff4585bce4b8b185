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

    // The endpoints below are read by the engine and the environment checker. They answer "nothing
    // configured" unless the system store overrides them, so sources that serve only the room client
    // need not know them.

    /** Address of the IPv4 reachability endpoint (an HTTPS GET answering 200); empty when none. */
    virtual std::string getRs4Uri() const { return std::string(); }

    /** Address of the IPv6 reachability endpoint; empty when none. */
    virtual std::string getRs6Uri() const { return std::string(); }

    /** Address of the line-speed measurement endpoint; empty when none. */
    virtual std::string getLineStatusUri() const { return std::string(); }

    /** DSCP value for the media packets; -1 when not set. */
    virtual int32_t getRtpDscp() const { return -1; }

    // The rest of the system store's endpoints, read by the network transport, the web clients and the
    // update check.

    /** Address of the NAT-traversal rendezvous server; empty when none is configured. */
    virtual std::string getNsgmServerAddress() const { return std::string(); }

    /** Port of the rendezvous server; -1 when none is configured. */
    virtual int32_t getNsgmServerPort() const { return -1; }

    /** Realm of the rendezvous server (at most 4). */
    virtual int32_t getNsgmRealmId() const { return 4; }

    /** Base address of the REST web service, with a final "/"; empty when none is configured. */
    virtual std::string getWebApiUri() const { return std::string(); }

    /** Base address of the web site, with a final "/"; empty when none is configured. */
    virtual std::string getWebsiteUri() const { return std::string(); }

    /** Whether IPv6 is used. */
    virtual bool isEnabledIpv6() const { return true; }

    /** Folder address of the update list, with a final "/"; empty when none is configured. */
    virtual std::string getUpdateCheckBaseUri() const { return std::string(); }

    /** File name of the update list. */
    virtual std::string getUpdateCheckFileName() const { return "update.json"; }

    /** The settings folder of the core. */
    virtual std::string getSettingsDirectoryPath() const { return std::string(); }

protected:
    UriDataSource() = default;
    UriDataSource(const UriDataSource&) = default;
    UriDataSource& operator=(const UriDataSource&) = default;
    UriDataSource(UriDataSource&&) = default;
    UriDataSource& operator=(UriDataSource&&) = default;
};

}  // namespace VELTRANO
