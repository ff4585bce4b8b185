#pragma once

#include "IQLWebApi.h"

#include <string>
#include <vector>

namespace qlwebapi {

/** A web client without a service: it refuses every request and every notification function, and
 *  answers empty addresses and no token. Any thread. */
class NullWebApi : public IQLWebApi {
public:
    bool requestProfileUpdate() override { return false; }
    bool addFavoriteUser(const std::string& /*user_id*/, Callback /*callback*/) override { return false; }
    bool removeFavoriteUser(const std::string& /*user_id*/, Callback /*callback*/) override { return false; }
    bool addBlockedUser(const std::string& /*user_id*/, Callback /*callback*/) override { return false; }
    bool removeBlockedUser(const std::string& /*user_id*/, Callback /*callback*/) override { return false; }
    std::string getMyProfilePageUri() const override { return std::string(); }
    std::string getUserProfilePageUri(const std::string& /*user_id*/) const override { return std::string(); }
    bool setNotifyFunc(void* /*owner*/, NotifyFunc /*func*/) override { return false; }
    bool downloadAvatarCatalog(Callback /*callback*/) override { return false; }
    bool downloadSpecialAvatarCatalog(Callback /*callback*/) override { return false; }
    bool downloadPartCatalog(Callback /*callback*/) override { return false; }
    bool downloadGenreCatalog(Callback /*callback*/) override { return false; }
    bool downloadProductCatalog(Callback /*callback*/) override { return false; }
    bool downloadRoomTagCatalog(Callback /*callback*/) override { return false; }
    bool setProfile(const VELTRANO::ProfileParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool setPart(const VELTRANO::PartParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool linkTwitter(Callback /*callback*/) override { return false; }
    bool unlinkTwitter(Callback /*callback*/) override { return false; }
    bool deleteProfile(Callback /*callback*/) override { return false; }
    bool getProfile(Callback /*callback*/) override { return false; }
    bool downloadActivities(Callback /*callback*/) override { return false; }
    bool getOnlineRoomCatalog(const VELTRANO::RoomSearchParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool getOfflineRoomCatalog(const VELTRANO::RoomSearchParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool getMyRoomCatalog(Callback /*callback*/) override { return false; }
    bool reportUser(const VELTRANO::ReportParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool searchUsers(const VELTRANO::UserSearchParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool searchRecommendedUsers(const VELTRANO::RecommendedUserSearchParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool downloadUserProfile(const std::string& /*user_id*/, Callback /*callback*/) override { return false; }
    bool downloadBasicProfiles(const std::vector<std::string>& /*user_ids*/, Callback /*callback*/) override { return false; }
    bool downloadNews(Callback /*callback*/) override { return false; }
    bool downloadAds(const VELTRANO::LocaleParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool downloadPromotion(const VELTRANO::LocaleParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool downloadRegisteredPromotion(Callback /*callback*/) override { return false; }
    bool downloadPromotionDetails(const VELTRANO::PromotionDetailsParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    bool registerForPromotion(const std::string& /*promotion_id*/, Callback /*callback*/) override { return false; }
    bool downloadPromotionStatus(const std::string& /*promotion_id*/, Callback /*callback*/) override { return false; }
    bool signalPresence(Callback /*callback*/) override { return false; }
    bool signalActivity(const VELTRANO::ActivityParameter& /*parameter*/, Callback /*callback*/) override { return false; }
    std::string getSessionObj() const override { return std::string(); }
};

}  // namespace qlwebapi
