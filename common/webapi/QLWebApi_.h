#pragma once

#include "IQLWebApi.h"
#include "WebApiClock.h"

#include <memory>
#include <string>
#include <vector>

namespace qlwebapi {

/** Test seams of the client, given at construction. */
struct QLWebApiSeams {
    /** The clock of the profile tick; the steady clock when empty. */
    std::shared_ptr<WebApiClock> clock;
};

/**
 * The queued client of the REST web service. Request operations queue one request (at most 20 wait);
 * one worker thread runs them in order: it waits for the account's access token, runs the call up to
 * three times (again at once after a transport failure, after asking for a fresh token on HTTP 403)
 * and reports each request's failure once through the notify function. The worker also drives the
 * profile tick: key 6 on the main thread at start, after every 60 s of idle waiting, 60 s after each
 * profile request and at once after a profile change the service accepted (the deployment parameter
 * "web_profile_tick_seconds" may set another period than 60 s).
 *
 * The worker shares the client's state: destroying the client while an exchange is still in flight
 * (after `finalize` gave up waiting) frees nothing the worker uses; the worker then ends without
 * calling back.
 */
class QLWebApi_ final : public QLWebApi {
public:
    explicit QLWebApi_(QLWebApiSeams seams = {});
    ~QLWebApi_() override;
    QLWebApi_(const QLWebApi_&) = delete;
    QLWebApi_& operator=(const QLWebApi_&) = delete;
    QLWebApi_(QLWebApi_&&) = delete;
    QLWebApi_& operator=(QLWebApi_&&) = delete;

    bool requestProfileUpdate() override;
    bool addFavoriteUser(const std::string& user_id, Callback callback) override;
    bool removeFavoriteUser(const std::string& user_id, Callback callback) override;
    bool addBlockedUser(const std::string& user_id, Callback callback) override;
    bool removeBlockedUser(const std::string& user_id, Callback callback) override;
    std::string getMyProfilePageUri() const override;
    std::string getUserProfilePageUri(const std::string& user_id) const override;
    bool setNotifyFunc(void* owner, NotifyFunc func) override;
    bool downloadAvatarCatalog(Callback callback) override;
    bool downloadSpecialAvatarCatalog(Callback callback) override;
    bool downloadPartCatalog(Callback callback) override;
    bool downloadGenreCatalog(Callback callback) override;
    bool downloadProductCatalog(Callback callback) override;
    bool downloadRoomTagCatalog(Callback callback) override;
    bool setProfile(const VELTRANO::ProfileParameter& parameter, Callback callback) override;
    bool setPart(const VELTRANO::PartParameter& parameter, Callback callback) override;
    bool linkTwitter(Callback callback) override;
    bool unlinkTwitter(Callback callback) override;
    bool deleteProfile(Callback callback) override;
    bool getProfile(Callback callback) override;
    bool downloadActivities(Callback callback) override;
    bool getOnlineRoomCatalog(const VELTRANO::RoomSearchParameter& parameter, Callback callback) override;
    bool getOfflineRoomCatalog(const VELTRANO::RoomSearchParameter& parameter, Callback callback) override;
    bool getMyRoomCatalog(Callback callback) override;
    bool reportUser(const VELTRANO::ReportParameter& parameter, Callback callback) override;
    bool searchUsers(const VELTRANO::UserSearchParameter& parameter, Callback callback) override;
    bool searchRecommendedUsers(const VELTRANO::RecommendedUserSearchParameter& parameter,
                                Callback callback) override;
    bool downloadUserProfile(const std::string& user_id, Callback callback) override;
    bool downloadBasicProfiles(const std::vector<std::string>& user_ids, Callback callback) override;
    bool downloadNews(Callback callback) override;
    bool downloadAds(const VELTRANO::LocaleParameter& parameter, Callback callback) override;
    bool downloadPromotion(const VELTRANO::LocaleParameter& parameter, Callback callback) override;
    bool downloadRegisteredPromotion(Callback callback) override;
    bool downloadPromotionDetails(const VELTRANO::PromotionDetailsParameter& parameter,
                                  Callback callback) override;
    bool registerForPromotion(const std::string& promotion_id, Callback callback) override;
    bool downloadPromotionStatus(const std::string& promotion_id, Callback callback) override;
    bool signalPresence(Callback callback) override;
    bool signalActivity(const VELTRANO::ActivityParameter& parameter, Callback callback) override;
    std::string getSessionObj() const override;

    bool initialize(const QLWebApiParam& param) override;
    bool finalize() override;
    void setSessionObj(const std::string& token, bool is_refresh) override;

    /** The web-API base address in use; empty before `initialize`. */
    std::string webApiBaseUri() const;

    /** Whether a request would be queued now (running, end not posted, fewer than 20 waiting). */
    bool canAcceptRequest() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

/** A new client, not yet initialised. */
std::shared_ptr<QLWebApi> QLWebApiNew();

/** The process-wide client, made by `QLWebApiNew` at the first call; it lives until process exit. */
std::shared_ptr<QLWebApi> getQLWebApiInstance();

}  // namespace qlwebapi
