#include "VTAppSyncHttpClient.h"

#include "AppSyncResultCodes.h"
#include "LogMask.h"

#include <qlt_http.h>
#include <vtinternallog.h>

#include <map>
#include <vector>

namespace VELTRANO::AppSync {

std::shared_ptr<IVTAppSyncHttpClient> IVTAppSyncHttpClient::createInstance() {
    return std::make_shared<VTAppSyncHttpClient>();
}

int32_t VTAppSyncHttpClient::sendRequest(const RequestPayload& payload, const RequestParam& param,
                                         ResponseParam& response) {
    std::vector<std::string> headers;
    if (!param.token.empty()) {
        headers.push_back("Authorization:" + param.token);
    }
    headers.emplace_back("Content-Type: application/json");

    std::string body;
    if (!payload.makePayloadString(body)) {
        addILog("sendRequest failed to make payload", IVTInternalLog::HTTP, IVTInternalLog::DEBUG);
        return kResultBodyNotMade;
    }
    response.code = qlt_http_post(param.url, headers, body, response.body, nullptr, kTimeoutMs);

    addILog("sendRequest POST",
            std::map<std::string, std::string>{{"code", std::to_string(response.code)},
                                               {"header", maskHeaderLine(headers.front())},
                                               {"body", maskSecretsInJson(body)},
                                               {"response", maskSecretsInJson(response.body)}},
            IVTInternalLog::HTTP, IVTInternalLog::VERBOSE);
    return kResultOk;
}

int32_t VTAppSyncHttpClient::sendRequest(const RequestPayload& payload, const RequestParam& param) {
    ResponseParam discarded;
    return sendRequest(payload, param, discarded);
}

}  // namespace VELTRANO::AppSync
