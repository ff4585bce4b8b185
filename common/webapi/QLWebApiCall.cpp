/*
 * Turns each web-service operation into one HTTP request and reports its outcome both to the
 * callback and in `response`. An operation builds a Request with get or post and passes it to
 * callbackTyped, where the callback's verdict types a delivered answer, or to envelopeTyped, where
 * the JSON envelope does. Both send it through perform. An operation returns false only when
 * nothing was sent and the callback did not run; true says that the exchange was tried, not that
 * it succeeded.
 */
#include "QLWebApiCall.h"

#include "WebApiEncoding.h"

#include <CountryUtility.h>
#include <Identifier.h>
#include <JsonSerializer.h>
#include <LanguageUtility.h>
#include <PathUtility.h>
#include <qlt_http.h>

#include <cereal/archives/json.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <exception>
#include <map>
#include <sstream>
#include <utility>

namespace qlwebapi::call {

namespace {

constexpr uint32_t kTimeoutMs = 5000;

// Must stay above the two paths built from it, since strings in one file are constructed from top
// to bottom. The order between files is not fixed, so no operation here may be called while
// another file's static objects are being constructed.
const std::string USER_PROFILE_PATH = "users/me/profile";
const std::string FAVORITE_USERS_PATH = USER_PROFILE_PATH + "/favoriteusers";
const std::string BLOCKED_USERS_PATH = USER_PROFILE_PATH + "/blockedusers";
const std::string REMOVE_USER_PATH_STR = "remove";
const std::string AVATAR_CATALOG_PATH = "system/catalog/avatar/preset";
const std::string SPECIAL_AVATAR_CATALOG_PATH = "system/catalog/avatar/special";
const std::string PART_CATALOG_PATH = "system/catalog/parts";
const std::string GENRE_CATALOG_PATH = "system/catalog/genres";
const std::string PRODUCT_CATALOG_PATH = "system/catalog/products";
const std::string ROOM_TAG_CATALOG_PATH = "system/catalog/roomTags";
const std::string LINK_TWITTER_STR = "twitter/link_url";
const std::string UNLINK_TWITTER_STR = "users/me/twitterInfo/unlink";
const std::string DELETE_PROFILE_STR = "users/me/delete";
const std::string ACTIVITY_HISTORY_PATH = "activities";
const std::string ONLINE_ROOMS_STR = "rooms/online";
const std::string OFFLINE_ROOMS_STR = "rooms/offline";
const std::string MY_ROOMS_STR = "rooms/me";
// Also the base of a single user's address: downloadUserProfile and reportUser append the encoded
// id to it.
const std::string USER_SEARCH_STR = "users";
const std::string REPORT_USER_PATH_STR = "report";
const std::string RECOMMENDED_USER_STR = "users/recommend";
const std::string BASIC_PROFILES_STR = "users/basicInfo";
const std::string NEWS_STR = "news";
const std::string ADS_STR = "ads";
// The list itself and the base for one promotion, to which an encoded id and, for some calls, a
// further segment are added.
const std::string PROMOTION_STR = "promotions";
const std::string REGISTERED_PROMOTION_STR = "promotions/me/registered";
const std::string REGISTER_STR = "register";
const std::string STATUS_STR = "status";
const std::string SIGNAL_PRESENCE_STR = "users/me/presence";
const std::string SIGNAL_ACTIVITY_STR = "users/me/activities";
// Only the header's name; perform adds the colon and the token. The content type below is a
// complete header line.
const std::string HEADER_AUTH_KEY_STR = "Authorization";
const std::string HEADER_CONTENT_JSON_STR = "Content-Type: application/json";
const std::string PROFILE_NICKNAME_STR = "nickname";
const std::string PROFILE_TEXT_STR = "profileText";
const std::string PROFILE_VISIBILITY_STR = "publishStatus";
const std::string PROFILE_FAVORITE_GENRES_STR = "favoriteGenres";
const std::string PROFILE_FAVORITE_PRODUCTS_STR = "favoriteProducts";

enum class Method { get, post };

// get and post fill this by position, so a field that is added or moved here has to be matched in
// both.
struct Request {
    Method method = Method::get;
    std::string url;
    bool is_json = false;  // adds the JSON content type
    std::string body;
};

// Does no encoding itself: callers pass an id through `encoded` first, while the constant paths go
// in as they are.
std::string join(const std::string& first, const std::string& second) {
    return VELTRANO::PathUtility::combine(first, second, '/');
}

std::string encoded(const std::string& text) {
    std::string out;
    appendPercentEncoded(out, text);
    return out;
}

// Returns the result of the HTTP function unchanged. Callers read 0 as a delivered answer and
// leave other values to decideResponseType.
int32_t perform(const RequestParam& param, const Request& request, std::string& body) {
    std::string token = param.accessToken;
    // A line break inside the token would end the Authorization line and begin another header. The
    // edit is made on a copy because `param` is const.
    deleteLineBreaks(token);
    // The token follows the colon without a scheme word, so a scheme the service needs has to be
    // part of accessToken already.
    std::vector<std::string> headers{HEADER_AUTH_KEY_STR + ": " + token};
    if (request.is_json) {
        headers.push_back(HEADER_CONTENT_JSON_STR);
    }
    std::vector<std::string> response_headers;  // not used, but asked for as every call does
    return request.method == Method::post
               ? qlt_http_post(request.url, headers, request.body, body, &response_headers, kTimeoutMs)
               : qlt_http_get(request.url, headers, body, &response_headers, kTimeoutMs);
}

// The callback decides whether a 200 was readable; a failed exchange is typed from its result alone.
bool callbackTyped(const RequestParam& param, const Request& request, Response& response,
                   const Callback& callback) {
    std::string body;
    const int32_t result = perform(param, request, body);
    response.result = result;
    // The caller's Response may still hold the text of an earlier call, and this path never sets a
    // message of its own.
    response.message.clear();
    // error.failed keeps its default on this path; only envelopeTyped sets it.
    VELTRANO::WebResponse web_response;
    web_response.result = result;
    // After a failed exchange the callback gets an empty body, even if the server sent some text
    // with its error.
    web_response.body = result == 0 ? body : std::string();
    // Runs after a failed exchange too, so a callback has to look at `result` before it reads the
    // body.
    const bool accepted = callback(web_response);
    response.type = accepted ? ok : badResponse;
    // Overrides the callback's verdict: with a result of -403 the type is `forbidden` even if the
    // callback returned true.
    if (result != 0) {
        response.type = decideResponseType(result);
    }
    return true;
}

// The type is settled before the callback runs, and the callback's return value is ignored. Use
// this for calls whose answer is just the status envelope, and callbackTyped where the callback
// has to parse the content.
bool envelopeTyped(const RequestParam& param, const Request& request, Response& response,
                   const Callback& callback) {
    std::string body;
    const int32_t result = perform(param, request, body);
    // Takes the body by value, so the original is still whole when it is moved into web_response
    // below.
    buildResponseForGeneralRequest(response, result, body);
    VELTRANO::WebResponse web_response;
    web_response.result = result;
    // Set for a failed exchange as well as for an answer that arrived but was unreadable or
    // reported an error. Unlike in callbackTyped, the body is handed on in all these cases.
    web_response.error.failed = response.type != ok ? 1 : 0;
    web_response.body = std::move(body);
    (void)callback(web_response);
    return true;
}

Request get(const std::string& url) {
    return Request{Method::get, url, false, std::string()};
}

// Calls that post without a body use both defaults and so send no content type.
Request post(const std::string& url, std::string body = std::string(), bool is_json = false) {
    return Request{Method::post, url, is_json, std::move(body)};
}

// The envelope as far as this module reads it; a missing or mistyped member makes cereal throw.
struct EnvelopeError {
    std::string message;
    template <class Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("message", message));
    }
};

// Cereal finds members by name, so their order in the answer does not matter, and members not
// asked for are ignored.
struct Envelope {
    std::string status;
    bool is_complete = false;  // every member its status needs was read
    std::string message;
    template <class Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("status", status));
        // The status decides what else is required: {"status":"ok"} is complete as it stands,
        // while an "error" status without error.message throws before is_complete is set.
        if (status == "error") {
            EnvelopeError error;
            archive(cereal::make_nvp("error", error));
            message = error.message;
        }
        // Has to stay the last step, as it is what tells a fully read envelope from one whose
        // reading broke off. An unknown status gets here too and is turned down later by
        // buildResponseForGeneralRequest.
        is_complete = true;
    }
};

// Rule of the bodies a call writes itself: cereal's default form, four blanks per level; an object
// into which nothing was written gives an empty text. False when the writer fails.
template <typename Record>
bool writeIndented(const Record& record, std::string& out) {
    try {
        std::ostringstream stream;
        {
            // The archive writes the closing brace in its destructor, so its scope has to end
            // before the stream is read.
            cereal::JSONOutputArchive archive(stream);
            // Calls save directly because archive(record) would wrap the members in one more
            // object with a generated name.
            record.save(archive);
        }
        out = stream.str();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An absent value leaves the key out instead of writing null. Only presence is tested, so a
// present false or empty text is still sent: isBeginner = false gives "isBeginner": false.
template <class Archive, typename Value>
void writeIf(Archive& archive, const char* key, const std::optional<Value>& value) {
    if (value.has_value()) {
        archive(cereal::make_nvp(key, *value));
    }
}

// Like the other records with a reference member, this one copies nothing and must not outlive the
// parameter it points to. The callers create it inside the expression that writes it.
struct AvatarJson {
    const VELTRANO::Avatar& avatar;
    template <class Archive>
    void save(Archive& archive) const {
        // The address wins: with both url and preset set, only type "url" and the address are
        // written. With neither, the avatar becomes an empty object.
        if (avatar.url.has_value()) {
            archive(cereal::make_nvp("type", std::string("url")));
            archive(cereal::make_nvp("url", *avatar.url));
        } else if (avatar.preset.has_value()) {
            archive(cereal::make_nvp("type", std::string("preset")));
            // Opens a nested object by hand instead of through another record type. The name must
            // be set before startNode, and finishNode must follow, or later members would land
            // inside "preset".
            archive.setNextName("preset");
            archive.startNode();
            archive(cereal::make_nvp("colorCode", avatar.preset->colorCode));
            archive(cereal::make_nvp("shapeKey", avatar.preset->shapeKey));
            archive.finishNode();
        }
    }
};

struct SocialLinkJson {
    const VELTRANO::SocialLink& link;
    template <class Archive>
    void save(Archive& archive) const {
        writeIf(archive, "twitter", link.twitter);
        writeIf(archive, "facebook", link.facebook);
        writeIf(archive, "instagram", link.instagram);
    }
};

// The keys differ from the field names: isLinkedNickname is sent as "linkNickname" and
// isLinkedAvatar as "linkImage".
struct ProfileLinkJson {
    const VELTRANO::ProfileLink& link;
    template <class Archive>
    void save(Archive& archive) const {
        writeIf(archive, "type", link.type);
        writeIf(archive, "linkNickname", link.isLinkedNickname);
        writeIf(archive, "linkImage", link.isLinkedAvatar);
    }
};

// Wraps a single truth value, so that true is sent as "autoTweet": {"roomCreated": true} and not
// as a bare value.
struct AutoTweetJson {
    bool room_created = false;
    template <class Archive>
    void save(Archive& archive) const {
        archive(cereal::make_nvp("roomCreated", room_created));
    }
};

struct PartJson {
    const VELTRANO::PartParameter& part;
    template <class Archive>
    void save(Archive& archive) const {
        writeIf(archive, "part", part.part);
        writeIf(archive, "customPart", part.customPart);
    }
};

// The profile upload: text members, then list members, each group in its keys' byte order, then the
// objects and truth values, each only when present.
struct ProfileJson {
    const VELTRANO::ProfileParameter& profile;
    template <class Archive>
    void save(Archive& archive) const {
        // The map sorts by key, so the order of the insertions below has no effect: the texts come
        // out as nickname, profileText, publishStatus.
        std::map<std::string, std::string> texts;
        if (profile.nickname) {
            texts[PROFILE_NICKNAME_STR] = *profile.nickname;
        }
        if (profile.introduction) {
            texts[PROFILE_TEXT_STR] = *profile.introduction;
        }
        if (profile.visibility) {
            texts[PROFILE_VISIBILITY_STR] = VELTRANO::ProfileVisibilityUtility::key(*profile.visibility);
        }
        // A list that is present but empty is written as [], which the receiver can tell from a
        // list that was left out.
        std::map<std::string, std::vector<std::string>> lists;
        if (profile.favoriteGenres) {
            lists[PROFILE_FAVORITE_GENRES_STR] = *profile.favoriteGenres;
        }
        if (profile.favoriteProducts) {
            lists[PROFILE_FAVORITE_PRODUCTS_STR] = *profile.favoriteProducts;
        }
        for (const auto& [key, value] : texts) {
            archive(cereal::make_nvp(key, value));
        }
        for (const auto& [key, value] : lists) {
            archive(cereal::make_nvp(key, value));
        }
        if (profile.avatar) {
            archive(cereal::make_nvp("avatar", AvatarJson{*profile.avatar}));
        }
        if (profile.socialLinks) {
            archive(cereal::make_nvp("socialLinks", SocialLinkJson{*profile.socialLinks}));
        }
        if (profile.profileLink) {
            archive(cereal::make_nvp("profileLinked", ProfileLinkJson{*profile.profileLink}));
        }
        writeIf(archive, "isBeginner", profile.isBeginner);
        if (profile.isEnabledAutoTweet) {
            archive(cereal::make_nvp("autoTweet", AutoTweetJson{*profile.isEnabledAutoTweet}));
        }
    }
};

// Puts the part one level down, as {"lastPlayedPart": {"part": ...}}, because setPart posts to the
// same address as setProfile.
struct SetPartJson {
    const VELTRANO::PartParameter& part;
    template <class Archive>
    void save(Archive& archive) const {
        archive(cereal::make_nvp("lastPlayedPart", PartJson{part}));
    }
};

struct UserIdJson {
    const std::string& user_id;
    template <class Archive>
    void save(Archive& archive) const {
        archive(cereal::make_nvp("userId", user_id));
    }
};

// A report names its reason by the service's key; a reason without one writes nothing at all.
struct ReportJson {
    const VELTRANO::ReportParameter& report;
    template <class Archive>
    void save(Archive& archive) const {
        const std::string reason = VELTRANO::ReportReasonUtility::cloudKey(report.reason);
        // The test comes before the first member is written, so no partial report can arise.
        // reportUser takes the resulting empty text as the sign to send nothing.
        if (reason.empty()) {
            return;
        }
        archive(cereal::make_nvp("userId", report.userId));
        archive(cereal::make_nvp("reason", reason));
        writeIf(archive, "details", report.details);
    }
};

struct ActivityJson {
    const VELTRANO::ActivityParameter& activity;
    template <class Archive>
    void save(Archive& archive) const {
        const std::string key = VELTRANO::ActivitySignalTypeUtility::cloudKey(activity.type);
        // Same rule as in ReportJson: a type without a key writes no member, and signalActivity
        // then sends no request.
        if (key.empty()) {
            return;
        }
        archive(cereal::make_nvp("activity", key));
        archive(cereal::make_nvp("timestamp", activity.timestamp));
    }
};

// "?x-next-token=T&limit=N", either part only when present.
std::string pagingQuery(const VELTRANO::RoomSearchParameter& parameter) {
    // The result begins with its own "?", so it can only be added to an address that has no query
    // yet. With neither value it stays empty and the address is left bare.
    std::string query;
    if (parameter.nextToken) {
        query += "?x-next-token=";
        appendQueryToken(query, *parameter.nextToken);
    }
    if (parameter.limit) {
        // The separator depends on whether the token was written: a limit of 20 alone gives
        // "?limit=20", and behind a token it becomes "&limit=20".
        query += parameter.nextToken ? "&" : "?";
        query += "limit=" + std::to_string(*parameter.limit);
    }
    return query;
}

// "?targetIdp=CODE&lang=KEY", either part only when it has a text.
std::string localeQuery(const VELTRANO::LocaleParameter& parameter) {
    std::string query;
    // A value that is set can still have no code, so the text is tested below and not the
    // optional.
    const std::string code = parameter.targetIdp
                                 ? VELTRANO::CountryUtility::identityProviderCode(*parameter.targetIdp)
                                 : std::string();
    if (!code.empty()) {
        query += "?targetIdp=" + code;
    }
    const std::string lang = parameter.lang ? VELTRANO::LanguageUtility::key(*parameter.lang) : std::string();
    if (!lang.empty()) {
        // The separator follows from what was really written, since targetIdp may be set and yet
        // have been skipped. The std::string around "lang=" is needed because two character
        // pointers cannot be added.
        query += (query.empty() ? "?" : "&") + std::string("lang=") + lang;
    }
    return query;
}

// Shared by the six system catalogs, which differ only in their path; the callback judges whether
// the catalog was readable.
bool catalog(const std::string& path, const RequestParam& param, Response& response,
             const Callback& callback) {
    return callbackTyped(param, get(join(param.webApiUri, path)), response, callback);
}

}  // namespace

// Meant for results other than 0, as 0 would come out as httpError too. For example -403 gives
// forbidden, -1 transportFailure and -500 httpError.
int32_t decideResponseType(int32_t result) {
    if (result == -403) {
        return forbidden;
    }
    if (result == -1) {
        return transportFailure;
    }
    return httpError;
}

// Types an answer by its envelope. {"status":"error","error":{"message":"full"}} gives
// serviceError with the message "full"; {"status":"ok"} gives ok with an empty message.
void buildResponseForGeneralRequest(Response& response, int32_t result, std::string body) {
    response.result = result;
    response.message.clear();
    response.type = httpError;
    // The body of a failed exchange is not parsed, so the message stays empty even if the server
    // explained the error.
    if (result != 0) {
        response.type = decideResponseType(result);
        return;
    }
    const std::unique_ptr<Envelope> envelope = VELTRANO::JsonSerializer::deserialize<Envelope>(body);
    // Covers both an answer that gave no envelope and one whose reading stopped before its last
    // required member.
    if (!envelope || !envelope->is_complete) {
        response.type = badResponse;
        return;
    }
    if (envelope->status == "ok") {
        response.type = ok;
    } else if (envelope->status == "error") {
        response.type = serviceError;
        response.message = envelope->message;
    } else {
        // A status other than the two known ones counts as unreadable, not as success.
        response.type = badResponse;
    }
}

bool downloadAvatarCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return catalog(AVATAR_CATALOG_PATH, param, response, callback);
}
bool downloadSpecialAvatarCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return catalog(SPECIAL_AVATAR_CATALOG_PATH, param, response, callback);
}
bool downloadPartCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return catalog(PART_CATALOG_PATH, param, response, callback);
}
bool downloadGenreCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return catalog(GENRE_CATALOG_PATH, param, response, callback);
}
bool downloadProductCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return catalog(PRODUCT_CATALOG_PATH, param, response, callback);
}
bool downloadRoomTagCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return catalog(ROOM_TAG_CATALOG_PATH, param, response, callback);
}

// Reads from the address that setProfile and setPart write to; only the HTTP method differs.
bool getProfile(const RequestParam& param, Response& response, const Callback& callback) {
    return callbackTyped(param, get(join(param.webApiUri, USER_PROFILE_PATH)), response, callback);
}

bool setProfile(const RequestParam& param, const VELTRANO::ProfileParameter& parameter, Response& response,
                const Callback& callback) {
    std::string body;
    // If the writer fails, the call ends here: no request, no callback, and `response` stays as
    // the caller passed it.
    if (!writeIndented(ProfileJson{parameter}, body)) {
        return false;
    }
    return envelopeTyped(param, post(join(param.webApiUri, USER_PROFILE_PATH), body, true), response,
                         callback);
}

bool setPart(const RequestParam& param, const VELTRANO::PartParameter& parameter, Response& response,
             const Callback& callback) {
    std::string body;
    // The part is tested first, so a customPart without a part is refused before any JSON is
    // written.
    if (!parameter.part || !writeIndented(SetPartJson{parameter}, body)) {
        return false;
    }
    return envelopeTyped(param, post(join(param.webApiUri, USER_PROFILE_PATH), body, true), response,
                         callback);
}

bool linkTwitter(const RequestParam& param, Response& response, const Callback& callback) {
    // The callback address is appended as it is returned, so it must already be fit to stand as a
    // query value.
    const std::string url = join(param.webApiUri, LINK_TWITTER_STR) +
                            "?callbackURL=" + VELTRANO::Identifier::UriCommand::twitterLinkedCallback();
    return callbackTyped(param, get(url), response, callback);
}

// The address alone says what to do, so the POST has no body; the outcome is read from the
// envelope.
bool unlinkTwitter(const RequestParam& param, Response& response, const Callback& callback) {
    return envelopeTyped(param, post(join(param.webApiUri, UNLINK_TWITTER_STR)), response, callback);
}

bool deleteProfile(const RequestParam& param, Response& response, const Callback& callback) {
    return envelopeTyped(param, post(join(param.webApiUri, DELETE_PROFILE_STR)), response, callback);
}

bool downloadActivities(const RequestParam& param, Response& response, const Callback& callback) {
    // The action type is fixed here, so callers cannot ask for other kinds of activity.
    const std::string url = join(param.webApiUri, ACTIVITY_HISTORY_PATH) + "?actionType=connectUser";
    return callbackTyped(param, get(url), response, callback);
}

bool getOnlineRoomCatalog(const RequestParam& param, const VELTRANO::RoomSearchParameter& parameter,
                          Response& response, const Callback& callback) {
    const std::string url = join(param.webApiUri, ONLINE_ROOMS_STR) + pagingQuery(parameter);
    return callbackTyped(param, get(url), response, callback);
}

bool getOfflineRoomCatalog(const RequestParam& param, const VELTRANO::RoomSearchParameter& parameter,
                           Response& response, const Callback& callback) {
    const std::string url = join(param.webApiUri, OFFLINE_ROOMS_STR) + pagingQuery(parameter);
    return callbackTyped(param, get(url), response, callback);
}

bool getMyRoomCatalog(const RequestParam& param, Response& response, const Callback& callback) {
    return callbackTyped(param, get(join(param.webApiUri, MY_ROOMS_STR)), response, callback);
}

bool searchUsers(const RequestParam& param, const VELTRANO::UserSearchParameter& parameter,
                 Response& response, const Callback& callback) {
    // Refused before a request is built, so the callback does not run for an empty search.
    if (parameter.keywords.empty()) {
        return false;
    }
    // Only the keywords are free text and need encoding. Keywords "ana", page size 20 and page 1
    // give "?keywords=ana&publishStatus=open&pageSize=20&page=1"; the numbers are passed on
    // without a range check.
    const std::string url = join(param.webApiUri, USER_SEARCH_STR) +
                            "?keywords=" + encoded(parameter.keywords) +
                            "&publishStatus=open&pageSize=" + std::to_string(parameter.pageSize) +
                            "&page=" + std::to_string(parameter.page);
    return callbackTyped(param, get(url), response, callback);
}

bool searchRecommendedUsers(const RequestParam& param,
                            const VELTRANO::RecommendedUserSearchParameter& parameter, Response& response,
                            const Callback& callback) {
    // The limit is sent in every case here, unlike in pagingQuery, where it is optional.
    const std::string url =
        join(param.webApiUri, RECOMMENDED_USER_STR) + "?limit=" + std::to_string(parameter.limit);
    return callbackTyped(param, get(url), response, callback);
}

bool downloadUserProfile(const RequestParam& param, const std::string& user_id, Response& response,
                         const Callback& callback) {
    // An empty id would leave nothing behind the last slash, so the address would no longer name a
    // user.
    if (user_id.empty()) {
        return false;
    }
    const std::string url = join(param.webApiUri, USER_SEARCH_STR) + "/" + encoded(user_id);
    return callbackTyped(param, get(url), response, callback);
}

bool downloadBasicProfiles(const RequestParam& param, const std::vector<std::string>& user_ids,
                           Response& response, const Callback& callback) {
    // Although this only reads, it is a POST, because the ids travel in the body and not in the
    // address.
    if (user_ids.empty()) {
        return false;
    }
    // Each id as a JSON string: an id cannot end the string early or add array items.
    std::string body = "[";
    for (size_t i = 0; i < user_ids.size(); ++i) {
        // The comma goes before every item but the first, so the ids a and b give ["a","b"] with
        // no comma at the end.
        if (i > 0) {
            body += ",";
        }
        appendJsonString(body, user_ids[i]);
    }
    body += "]";
    return callbackTyped(param, post(join(param.webApiUri, BASIC_PROFILES_STR), body), response, callback);
}

bool reportUser(const RequestParam& param, const VELTRANO::ReportParameter& parameter, Response& response,
                const Callback& callback) {
    if (parameter.userId.empty()) {
        return false;
    }
    const std::string body = VELTRANO::JsonSerializer::serialize(ReportJson{parameter});
    // Empty when the reason has no service key; the report is then dropped without a request.
    if (body.empty()) {
        return false;
    }
    // Gives users/ID/report. The id is sent twice, percent-encoded in the address and as a JSON
    // string in the body, so each place needs its own form of escaping.
    const std::string url =
        join(join(join(param.webApiUri, USER_SEARCH_STR), encoded(parameter.userId)), REPORT_USER_PATH_STR);
    return callbackTyped(param, post(url, body, true), response, callback);
}

// Serves both lists, with is_favorite choosing the address. The id goes into the JSON body, so it
// is not percent-encoded here.
bool addUserToList(const RequestParam& param, const std::string& user_id, bool is_favorite,
                   Response& response, const Callback& callback) {
    std::string body;
    if (!writeIndented(UserIdJson{user_id}, body)) {
        return false;
    }
    const std::string& list = is_favorite ? FAVORITE_USERS_PATH : BLOCKED_USERS_PATH;
    return envelopeTyped(param, post(join(param.webApiUri, list), body, true), response, callback);
}

bool removeUserFromList(const RequestParam& param, const std::string& user_id, bool is_favorite,
                        Response& response, const Callback& callback) {
    const std::string& list = is_favorite ? FAVORITE_USERS_PATH : BLOCKED_USERS_PATH;
    // Unlike adding, removing names the user in the address, as in
    // users/me/profile/blockedusers/ID/remove, and sends no body. That is why the id is encoded
    // here.
    const std::string url = join(join(join(param.webApiUri, list), encoded(user_id)), REMOVE_USER_PATH_STR);
    return envelopeTyped(param, post(url), response, callback);
}

// This and the three calls below only fix the list and the direction: true stands for favorites,
// false for blocked users.
bool addFavoriteUser(const RequestParam& param, const std::string& user_id, Response& response,
                     const Callback& callback) {
    return addUserToList(param, user_id, true, response, callback);
}
bool removeFavoriteUser(const RequestParam& param, const std::string& user_id, Response& response,
                        const Callback& callback) {
    return removeUserFromList(param, user_id, true, response, callback);
}
bool addBlockedUser(const RequestParam& param, const std::string& user_id, Response& response,
                    const Callback& callback) {
    return addUserToList(param, user_id, false, response, callback);
}
bool removeBlockedUser(const RequestParam& param, const std::string& user_id, Response& response,
                       const Callback& callback) {
    return removeUserFromList(param, user_id, false, response, callback);
}

bool downloadNews(const RequestParam& param, Response& response, const Callback& callback) {
    return callbackTyped(param, get(join(param.webApiUri, NEWS_STR)), response, callback);
}

bool downloadAds(const RequestParam& param, const VELTRANO::LocaleParameter& parameter, Response& response,
                 const Callback& callback) {
    // localeQuery supplies the "?" itself, or nothing at all, so it is added behind the finished
    // path and not joined as a segment.
    return callbackTyped(param, get(join(param.webApiUri, ADS_STR) + localeQuery(parameter)), response,
                         callback);
}

bool downloadPromotion(const RequestParam& param, const VELTRANO::LocaleParameter& parameter,
                       Response& response, const Callback& callback) {
    const std::string url = join(param.webApiUri, PROMOTION_STR) + localeQuery(parameter);
    return callbackTyped(param, get(url), response, callback);
}

bool downloadRegisteredPromotion(const RequestParam& param, Response& response, const Callback& callback) {
    return callbackTyped(param, get(join(param.webApiUri, REGISTERED_PROMOTION_STR)), response, callback);
}

bool downloadPromotionDetails(const RequestParam& param, const VELTRANO::PromotionDetailsParameter& parameter,
                              Response& response, const Callback& callback) {
    // The id is a path segment and the locale follows as the query, so the order matters:
    // promotions/ID?targetIdp=CODE&lang=KEY.
    const std::string url = join(join(param.webApiUri, PROMOTION_STR), encoded(parameter.promotionId)) +
                            localeQuery(parameter.locale);
    return callbackTyped(param, get(url), response, callback);
}

bool registerForPromotion(const RequestParam& param, const std::string& promotion_id, Response& response,
                          const Callback& callback) {
    // Without an id the address would not name a promotion to register for, so nothing is sent.
    if (promotion_id.empty()) {
        return false;
    }
    const std::string url =
        join(join(join(param.webApiUri, PROMOTION_STR), encoded(promotion_id)), REGISTER_STR);
    // A POST that is still typed by the callback, unlike the changes to the profile and the user
    // lists; the callback has to read the answer and return whether it was usable.
    return callbackTyped(param, post(url), response, callback);
}

bool downloadPromotionStatus(const RequestParam& param, const std::string& promotion_id, Response& response,
                             const Callback& callback) {
    // Same address form as the registration, but ending in "status" and fetched with GET.
    const std::string url =
        join(join(join(param.webApiUri, PROMOTION_STR), encoded(promotion_id)), STATUS_STR);
    return callbackTyped(param, get(url), response, callback);
}

bool signalPresence(const RequestParam& param, Response& response, const Callback& callback) {
    // Sends neither body nor content type; the request itself is the signal.
    return callbackTyped(param, post(join(param.webApiUri, SIGNAL_PRESENCE_STR)), response, callback);
}

bool signalActivity(const RequestParam& param, const VELTRANO::ActivityParameter& parameter,
                    Response& response, const Callback& callback) {
    const std::string body = VELTRANO::JsonSerializer::serialize(ActivityJson{parameter});
    // An activity type without a service key leaves the text empty. The call then returns false
    // and the callback does not run.
    if (body.empty()) {
        return false;
    }
    return callbackTyped(param, post(join(param.webApiUri, SIGNAL_ACTIVITY_STR), body, true), response,
                         callback);
}

}  // namespace qlwebapi::call
