#pragma once

#include "AppSyncJson.h"
#include "VTAppSyncHttpClient.h"

#include <cstdint>
#include <memory>

namespace VELTRANO::AppSync {

/** Refills a request's endpoint data, e.g. with the new access token after a refresh. */
class IVTAppSyncRequestParamUpdater {
public:
    enum REASON : int32_t {
        TOKEN_REFRESHED = 0,
    };

    /** Rewrites `param` in place; the result says whether it did. Called on the requesting thread. */
    virtual bool needHttpRequestParamUpdate(REASON reason, RequestParam& param) = 0;

protected:
    IVTAppSyncRequestParamUpdater() = default;
    ~IVTAppSyncRequestParamUpdater() = default;
    IVTAppSyncRequestParamUpdater(const IVTAppSyncRequestParamUpdater&) = default;
    IVTAppSyncRequestParamUpdater& operator=(const IVTAppSyncRequestParamUpdater&) = default;
    IVTAppSyncRequestParamUpdater(IVTAppSyncRequestParamUpdater&&) = default;
    IVTAppSyncRequestParamUpdater& operator=(IVTAppSyncRequestParamUpdater&&) = default;
};

/** What every typed request is made with besides the HTTP client and the endpoint data. */
struct VTAppSyncConfig {
    std::weak_ptr<IVTAppSyncRequestParamUpdater> paramUpdater;
};

/**
 * Base of every typed request: sends one body, and when the service refuses the access token (-401)
 * waits for a refreshed one, lets the updater refill the endpoint data and sends the body once more.
 * Made per call on the caller's thread and dropped after it.
 */
class VTAppSyncRequest {
public:
    VTAppSyncRequest(const std::shared_ptr<IVTAppSyncHttpClient>& client, const RequestParam& param,
                     const VTAppSyncConfig& config)
        : httpClient(client), requestParam(param), paramUpdater(config.paramUpdater) {}
    virtual ~VTAppSyncRequest() = default;
    VTAppSyncRequest(const VTAppSyncRequest&) = delete;
    VTAppSyncRequest& operator=(const VTAppSyncRequest&) = delete;
    VTAppSyncRequest(VTAppSyncRequest&&) = delete;
    VTAppSyncRequest& operator=(VTAppSyncRequest&&) = delete;

    /**
     * Sends `payload` and fills `response`. Blocks for the exchange, on -401 also for the token refresh
     * (up to 8500 ms) and a second exchange. Returns 0; the transport result when it is not 0 (-401 after
     * a second refusal, -1, -500 ...); -1997 when the body cannot be made; -1999 when the HTTP client is
     * gone or the refresh was not reported in time; otherwise the answer's error code (-1983, -1984 to
     * -1995, -2000).
     */
    virtual int32_t do_request(const RequestPayload& payload, ResponseParam& response);

protected:
    std::weak_ptr<IVTAppSyncHttpClient> httpClient;
    RequestParam requestParam;
    std::weak_ptr<IVTAppSyncRequestParamUpdater> paramUpdater;
};

}  // namespace VELTRANO::AppSync
