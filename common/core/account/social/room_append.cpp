// The room-append poster: one form-encoded POST whose digest proves the application's key.
//
//   room=R&realm=N&mid=N&message=M&tagmask=N[&tagorig=T]&digest=D
//
// D is Base64 of HMAC-SHA1(key, room realm mid message slot), the decimal numbers written without
// separators, slot = Unix seconds / slot length, so the service can accept a digest only for a while.

#include "social_client.h"
#include "social_client_internal.h"

#include <DeploymentParams.h>
#include <htc_base64.h>
#include <qlt_http.h>
#include <web_encoding.h>

#include <chrono>

namespace {

constexpr uint32_t kTimeoutMs = 5000;

}  // namespace

std::string room_append_digest(const std::string& key, const ROOM_APPEND_PARAM& param, int64_t time_slot) {
    if (key.empty() || param.room == nullptr || param.message == nullptr) {
        return std::string();
    }
    const std::string message = std::string(param.room) + std::to_string(param.realm) +
                                std::to_string(param.mid) + param.message + std::to_string(time_slot);
    uint8_t digest[20];
    if (!hmac_sha1(key, message, digest)) {
        return std::string();
    }
    char text[32];
    const int32_t length = htc_base64_encode(text, sizeof(text), digest, sizeof(digest));
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

int32_t post_room_append(const char* service_url, const ROOM_APPEND_PARAM& param) {
    if (param.room == nullptr || param.message == nullptr) {
        return -1;
    }
    const std::string url = service_url != nullptr && service_url[0] != '\0'
                                ? std::string(service_url)
                                : qlconstparam::GetParam("room_append_url");
    const std::string key = qlconstparam::GetParam("room_append_key");
    const int64_t slot_seconds =
        social_leading_decimal(qlconstparam::GetParam("room_append_slot_seconds").c_str());
    if (url.empty() || key.empty() || slot_seconds <= 0) {
        return -1;
    }
    const int64_t now_s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string digest = room_append_digest(key, param, now_s / slot_seconds);
    if (digest.empty()) {
        return -1;
    }

    std::string body = "room=";
    put_encoded_string(body, param.room);
    body += "&realm=" + std::to_string(param.realm);
    body += "&mid=" + std::to_string(param.mid);
    body += "&message=";
    put_encoded_string(body, param.message);
    body += "&tagmask=" + std::to_string(param.tag_mask);
    if (param.tag_orig != nullptr) {
        body += "&tagorig=";
        put_encoded_string(body, param.tag_orig);
    }
    body += "&digest=";
    put_encoded_string(body, digest.c_str());

    std::string response;
    const int32_t result = qlt_http_post(url, {"Content-Type: application/x-www-form-urlencoded"}, body,
                                         response, nullptr, kTimeoutMs);
    if (result < -1) {
        return result;
    }
    if (response.find("OK") != std::string::npos) {
        return 0;
    }
    if (response.find("NG") != std::string::npos) {
        return -1;
    }
    return -400;
}

int32_t post_icon_data(const char* /*service_url*/, const ROOM_ICON_PARAM& /*param*/) {
    return 0;
}
