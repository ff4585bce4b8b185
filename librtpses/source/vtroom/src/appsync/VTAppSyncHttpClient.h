#pragma once

#include "AppSyncJson.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO::AppSync {

/** Where and with which access token a request or a connection goes. A plain value. */
struct RequestParam {
    std::string url;    // the GraphQL HTTPS endpoint, or the real-time endpoint for the WebSocket
    std::string token;  // the current access token; empty when none is known
    std::string host;   // the room service's host name (the WebSocket's authorisation)
};

/**
 * Sends one GraphQL request as an HTTPS POST and hands back the HTTP outcome. Holds no state: any
 * thread, also several at once; each call blocks for the exchange (time-out 8000 ms).
 */
class IVTAppSyncHttpClient {
public:
    /** A new client. */
    static std::shared_ptr<IVTAppSyncHttpClient> createInstance();

    /**
     * Posts the body made from `payload` to `param.url` with the headers "Authorization:" + token (when
     * the token is not empty) and "Content-Type: application/json". Returns 0 when the request was made,
     * whatever the HTTP outcome, which is then in `response.code` (0 for HTTP 200 with the body appended to
     * `response.body`, else the negated status or -1); -1997 when the body cannot be made (nothing is
     * sent, `response` untouched).
     */
    virtual int32_t sendRequest(const RequestPayload& payload, const RequestParam& param,
                                ResponseParam& response) = 0;

    /** The same with a response of its own that is thrown away. */
    virtual int32_t sendRequest(const RequestPayload& payload, const RequestParam& param) = 0;

protected:
    IVTAppSyncHttpClient() = default;
    ~IVTAppSyncHttpClient() = default;
    IVTAppSyncHttpClient(const IVTAppSyncHttpClient&) = default;
    IVTAppSyncHttpClient& operator=(const IVTAppSyncHttpClient&) = default;
    IVTAppSyncHttpClient(IVTAppSyncHttpClient&&) = default;
    IVTAppSyncHttpClient& operator=(IVTAppSyncHttpClient&&) = default;
};

/** The client over `qlt_http_post`. */
class VTAppSyncHttpClient : public IVTAppSyncHttpClient {
public:
    /** The time-out of every request. */
    static constexpr uint32_t kTimeoutMs = 8000;

    VTAppSyncHttpClient() = default;
    virtual ~VTAppSyncHttpClient() = default;
    VTAppSyncHttpClient(const VTAppSyncHttpClient&) = delete;
    VTAppSyncHttpClient& operator=(const VTAppSyncHttpClient&) = delete;
    VTAppSyncHttpClient(VTAppSyncHttpClient&&) = delete;
    VTAppSyncHttpClient& operator=(VTAppSyncHttpClient&&) = delete;

    int32_t sendRequest(const RequestPayload& payload, const RequestParam& param,
                        ResponseParam& response) override;
    int32_t sendRequest(const RequestPayload& payload, const RequestParam& param) override;
};

}  // namespace VELTRANO::AppSync
