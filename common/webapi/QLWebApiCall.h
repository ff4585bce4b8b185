#pragma once

// One function per operation of the REST web service. Each builds its request (address, header lines,
// body), performs it synchronously over HTTPS (5 s time-out), hands the outcome to the caller's result
// callback and leaves a typed outcome in `Response`. They keep no state: any thread, one call blocks
// its thread for the whole exchange and runs the callback on it before returning.
//
// Every call returns true when the exchange was made (`Response` written, the callback run once), and
// false when it refused its input before any exchange (no request, no callback, `Response` as preset).

#include <IQLWebApi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qlwebapi::call {

/** What the caller gives every call. */
struct RequestParam {
    /** The service's base address (scheme, host, any leading path; a trailing "/" is allowed). */
    std::string webApiUri;
    /** The member's access token; may be empty. Line breaks in it are never sent. */
    std::string accessToken;
};

/** The typed outcome of a call; the values are what the caller tests. */
enum ResponseType : std::int32_t {
    ok = 0,                // HTTP 200 and a body that was accepted
    forbidden = 1,         // HTTP 403: the token was refused
    transportFailure = 2,  // no answer (-1)
    badResponse = 3,       // HTTP 200, but the body was unreadable or refused
    serviceError = 4,      // HTTP 200 with an error envelope; `message` holds its text
    httpError = 5,         // any other status; also the value a caller presets
};

struct Response {
    std::int32_t result = -1;
    std::int32_t type = httpError;
    std::string message;
};

/** The type of a non-zero transport result: -403 forbidden, -1 transportFailure, else httpError. */
std::int32_t decideResponseType(std::int32_t result);

/** Types an exchange answered with the service's envelope {"status":"ok"|"error","error":{"message"}}. */
void buildResponseForGeneralRequest(Response& response, std::int32_t result, std::string body);

// Catalogs: never refuse.
bool downloadAvatarCatalog(const RequestParam& param, Response& response, const Callback& callback);
bool downloadSpecialAvatarCatalog(const RequestParam& param, Response& response, const Callback& callback);
bool downloadPartCatalog(const RequestParam& param, Response& response, const Callback& callback);
bool downloadGenreCatalog(const RequestParam& param, Response& response, const Callback& callback);
bool downloadProductCatalog(const RequestParam& param, Response& response, const Callback& callback);
bool downloadRoomTagCatalog(const RequestParam& param, Response& response, const Callback& callback);

// The own profile and account.
bool getProfile(const RequestParam& param, Response& response, const Callback& callback);
/** Sends only the fields present; with none an empty body is still sent. */
bool setProfile(const RequestParam& param, const VELTRANO::ProfileParameter& parameter, Response& response,
                const Callback& callback);
/** Refuses a parameter without a part. */
bool setPart(const RequestParam& param, const VELTRANO::PartParameter& parameter, Response& response,
             const Callback& callback);
bool linkTwitter(const RequestParam& param, Response& response, const Callback& callback);
bool unlinkTwitter(const RequestParam& param, Response& response, const Callback& callback);
bool deleteProfile(const RequestParam& param, Response& response, const Callback& callback);
bool downloadActivities(const RequestParam& param, Response& response, const Callback& callback);

// Rooms and the community.
bool getOnlineRoomCatalog(const RequestParam& param, const VELTRANO::RoomSearchParameter& parameter,
                          Response& response, const Callback& callback);
bool getOfflineRoomCatalog(const RequestParam& param, const VELTRANO::RoomSearchParameter& parameter,
                           Response& response, const Callback& callback);
bool getMyRoomCatalog(const RequestParam& param, Response& response, const Callback& callback);
/** Refuses empty keywords. */
bool searchUsers(const RequestParam& param, const VELTRANO::UserSearchParameter& parameter,
                 Response& response, const Callback& callback);
bool searchRecommendedUsers(const RequestParam& param,
                            const VELTRANO::RecommendedUserSearchParameter& parameter, Response& response,
                            const Callback& callback);
/** Refuses an empty id. */
bool downloadUserProfile(const RequestParam& param, const std::string& user_id, Response& response,
                         const Callback& callback);
/** Refuses an empty list. */
bool downloadBasicProfiles(const RequestParam& param, const std::vector<std::string>& user_ids,
                           Response& response, const Callback& callback);
/** Refuses an empty user id and a reason without a key. */
bool reportUser(const RequestParam& param, const VELTRANO::ReportParameter& parameter, Response& response,
                const Callback& callback);
bool addUserToList(const RequestParam& param, const std::string& user_id, bool is_favorite,
                   Response& response, const Callback& callback);
bool removeUserFromList(const RequestParam& param, const std::string& user_id, bool is_favorite,
                        Response& response, const Callback& callback);
bool addFavoriteUser(const RequestParam& param, const std::string& user_id, Response& response,
                     const Callback& callback);
bool removeFavoriteUser(const RequestParam& param, const std::string& user_id, Response& response,
                        const Callback& callback);
bool addBlockedUser(const RequestParam& param, const std::string& user_id, Response& response,
                    const Callback& callback);
bool removeBlockedUser(const RequestParam& param, const std::string& user_id, Response& response,
                       const Callback& callback);

// News, ads and promotions.
bool downloadNews(const RequestParam& param, Response& response, const Callback& callback);
bool downloadAds(const RequestParam& param, const VELTRANO::LocaleParameter& parameter, Response& response,
                 const Callback& callback);
bool downloadPromotion(const RequestParam& param, const VELTRANO::LocaleParameter& parameter,
                       Response& response, const Callback& callback);
bool downloadRegisteredPromotion(const RequestParam& param, Response& response, const Callback& callback);
bool downloadPromotionDetails(const RequestParam& param, const VELTRANO::PromotionDetailsParameter& parameter,
                              Response& response, const Callback& callback);
/** Refuses an empty id. */
bool registerForPromotion(const RequestParam& param, const std::string& promotion_id, Response& response,
                          const Callback& callback);
bool downloadPromotionStatus(const RequestParam& param, const std::string& promotion_id, Response& response,
                             const Callback& callback);

// Presence and activity signals.
bool signalPresence(const RequestParam& param, Response& response, const Callback& callback);
/** Refuses a type without a cloud key (presence goes through signalPresence). */
bool signalActivity(const RequestParam& param, const VELTRANO::ActivityParameter& parameter,
                    Response& response, const Callback& callback);

}  // namespace qlwebapi::call
