#include "VTAppSyncRequest.h"

#include "AppSyncResultCodes.h"
#include "VTRoomTokenUpdater.h"

#include <vtinternallog.h>

#include <map>
#include <string>

namespace VELTRANO::AppSync {

namespace {

// At most 24 characters of the document from its first character that is neither a line feed nor a
// blank: enough to name the operation in the log.
std::string documentHead(const std::string& document) {
    const size_t start = document.find_first_not_of("\n ");
    return start == std::string::npos ? std::string() : document.substr(start, 24);
}

}  // namespace

int32_t VTAppSyncRequest::do_request(const RequestPayload& payload, ResponseParam& response) {
    std::shared_ptr<IVTAppSyncHttpClient> client = httpClient.lock();
    if (!client) {
        addILog("do_request error", std::map<std::string, int32_t>{{"error", kResultTokenRefreshFailed}},
                IVTInternalLog::HTTP, IVTInternalLog::ERR);
        return kResultTokenRefreshFailed;
    }
    int32_t result = client->sendRequest(payload, requestParam, response);
    if (result == kResultOk && response.code == -401) {
        const bool refreshed =
            IVTRoomTokenUpdater::getSingletonInstance(VTRoomTokenUpdater::kDefaultTimeoutMs)
                ->updateTokenSync();
        addILog("do_request try UpdateToken", std::map<std::string, int32_t>{{"ret", refreshed ? 1 : 0}},
                IVTInternalLog::HTTP, refreshed ? IVTInternalLog::INFO : IVTInternalLog::ERR);
        if (!refreshed) {
            return kResultTokenRefreshFailed;
        }
        if (auto updater = paramUpdater.lock()) {
            updater->needHttpRequestParamUpdate(IVTAppSyncRequestParamUpdater::TOKEN_REFRESHED, requestParam);
        }
        result = client->sendRequest(payload, requestParam, response);
    }
    if (result != kResultOk) {
        addILog("do_request error", std::map<std::string, int32_t>{{"error", result}}, IVTInternalLog::HTTP,
                IVTInternalLog::ERR);
        return result;
    }
    const int32_t error = response.getErrorCode();
    addILog("do_request result",
            std::map<std::string, std::string>{{"query", documentHead(payload.query)},
                                               {"code", std::to_string(response.code)},
                                               {"error", std::to_string(error)}},
            IVTInternalLog::HTTP,
            response.code != 0 || error != 0 ? IVTInternalLog::ERR : IVTInternalLog::DEBUG);
    return response.code != 0 ? response.code : error;
}

}  // namespace VELTRANO::AppSync
