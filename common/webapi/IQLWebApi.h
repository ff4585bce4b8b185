#pragma once

#include <ActivityParameter.h>
#include <LocaleParameter.h>
#include <ProfileDataSource.h>
#include <ProfileParameter.h>
#include <RoomSearchParameter.h>
#include <UserSearchParameter.h>
#include <WebResponse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qlwebapi {

/** The two base addresses of the web-service client; an empty one selects the client's own default. */
struct QLWebApiParam {
    std::string web_api_base_uri;
    std::string website_base_uri;
};

/**
 * A notification of the web-service client: kind 0 the own profile was downloaded, 1 a profile request
 * failed, 2 any other request failed. The message is the service's error text when the last outcome was
 * an error the service reported, else empty.
 */
struct NotifyEvent {
    std::int32_t kind = 0;
    std::string message;
};

/** Called on the client's worker thread with the owner given to `setNotifyFunc`. */
using NotifyFunc = void (*)(void* owner, const NotifyEvent& event);

using Callback = VELTRANO::WebResultCallback;

/**
 * The process-wide client of the REST web service. Every request operation checks its input, queues
 * one request and returns at once: true when queued, false (nothing queued, the callback never runs)
 * when the client is not running, 20 requests already wait, or a required input is empty. The callback
 * of a queued request runs on the client's worker thread once per attempt that reached the service.
 * Request operations: any thread (the main thread in practice).
 */
class IQLWebApi {
public:
    virtual ~IQLWebApi() = default;

    /** Downloads the own profile for the periodic refresh; its outcome reaches the notify function. */
    virtual bool requestProfileUpdate() = 0;
    virtual bool addFavoriteUser(const std::string& user_id, Callback callback) = 0;
    virtual bool removeFavoriteUser(const std::string& user_id, Callback callback) = 0;
    virtual bool addBlockedUser(const std::string& user_id, Callback callback) = 0;
    virtual bool removeBlockedUser(const std::string& user_id, Callback callback) = 0;
    /** The web-site address of the own profile page; answers also before `initialize`. */
    virtual std::string getMyProfilePageUri() const = 0;
    /** The web-site address of a user's profile page; answers also before `initialize`. */
    virtual std::string getUserProfilePageUri(const std::string& user_id) const = 0;
    /** Registers the notification function; false (nothing changes) for an empty one. */
    virtual bool setNotifyFunc(void* owner, NotifyFunc func) = 0;
    virtual bool downloadAvatarCatalog(Callback callback) = 0;
    virtual bool downloadSpecialAvatarCatalog(Callback callback) = 0;
    virtual bool downloadPartCatalog(Callback callback) = 0;
    virtual bool downloadGenreCatalog(Callback callback) = 0;
    virtual bool downloadProductCatalog(Callback callback) = 0;
    virtual bool downloadRoomTagCatalog(Callback callback) = 0;
    virtual bool setProfile(const VELTRANO::ProfileParameter& parameter, Callback callback) = 0;
    virtual bool setPart(const VELTRANO::PartParameter& parameter, Callback callback) = 0;
    virtual bool linkTwitter(Callback callback) = 0;
    virtual bool unlinkTwitter(Callback callback) = 0;
    virtual bool deleteProfile(Callback callback) = 0;
    virtual bool getProfile(Callback callback) = 0;
    virtual bool downloadActivities(Callback callback) = 0;
    virtual bool getOnlineRoomCatalog(const VELTRANO::RoomSearchParameter& parameter, Callback callback) = 0;
    virtual bool getOfflineRoomCatalog(const VELTRANO::RoomSearchParameter& parameter, Callback callback) = 0;
    virtual bool getMyRoomCatalog(Callback callback) = 0;
    virtual bool reportUser(const VELTRANO::ReportParameter& parameter, Callback callback) = 0;
    virtual bool searchUsers(const VELTRANO::UserSearchParameter& parameter, Callback callback) = 0;
    virtual bool searchRecommendedUsers(const VELTRANO::RecommendedUserSearchParameter& parameter,
                                        Callback callback) = 0;
    virtual bool downloadUserProfile(const std::string& user_id, Callback callback) = 0;
    virtual bool downloadBasicProfiles(const std::vector<std::string>& user_ids, Callback callback) = 0;
    virtual bool downloadNews(Callback callback) = 0;
    virtual bool downloadAds(const VELTRANO::LocaleParameter& parameter, Callback callback) = 0;
    virtual bool downloadPromotion(const VELTRANO::LocaleParameter& parameter, Callback callback) = 0;
    virtual bool downloadRegisteredPromotion(Callback callback) = 0;
    virtual bool downloadPromotionDetails(const VELTRANO::PromotionDetailsParameter& parameter,
                                          Callback callback) = 0;
    virtual bool registerForPromotion(const std::string& promotion_id, Callback callback) = 0;
    virtual bool downloadPromotionStatus(const std::string& promotion_id, Callback callback) = 0;
    virtual bool signalPresence(Callback callback) = 0;
    virtual bool signalActivity(const VELTRANO::ActivityParameter& parameter, Callback callback) = 0;
    /** The current access token; empty when none. Any thread. */
    virtual std::string getSessionObj() const = 0;

protected:
    IQLWebApi() = default;
    IQLWebApi(const IQLWebApi&) = default;
    IQLWebApi& operator=(const IQLWebApi&) = default;
    IQLWebApi(IQLWebApi&&) = default;
    IQLWebApi& operator=(IQLWebApi&&) = default;
};

/** The client with its lifecycle and the account's side of the token hand-over. */
class QLWebApi : public IQLWebApi {
public:
    ~QLWebApi() override = default;

    /**
     * Stores both addresses (an empty one: the built-in default) and starts the worker thread; true
     * also when already running, false (left stopped) when the worker cannot be started. Main thread.
     */
    virtual bool initialize(const QLWebApiParam& param) = 0;
    /**
     * Ends the worker and drops the requests still queued without their callbacks; true when not
     * running or when the worker confirmed its end in time (at most about 2 s). Main thread.
     */
    virtual bool finalize() = 0;
    /**
     * The account's login or refresh result: the access token, empty when there is none; `is_refresh`
     * when it answers a refresh request (key 4). Wakes a request waiting for its token. Any thread.
     */
    virtual void setSessionObj(const std::string& token, bool is_refresh) = 0;

protected:
    QLWebApi() = default;
    QLWebApi(const QLWebApi&) = default;
    QLWebApi& operator=(const QLWebApi&) = default;
    QLWebApi(QLWebApi&&) = default;
    QLWebApi& operator=(QLWebApi&&) = default;
};

}  // namespace qlwebapi
