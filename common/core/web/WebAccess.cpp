#include "WebAccess.h"

#include <AccountDataSource.h>
#include <IQLWebApi.h>

#include <utility>

namespace VELTRANO {

void WebAccess::initialize(const std::shared_ptr<AccountDataSource>& account, qlwebapi::IQLWebApi* web_api) {
    m_account = account;
    m_web_api = web_api;
}

void WebAccess::finalize() {}

std::string WebAccess::accessToken() const {
    const auto account = m_account.lock();
    return account ? account->getAccessToken() : std::string();
}

bool WebAccess::deleteProfile(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->deleteProfile(std::move(callback));
}

bool WebAccess::signalPresence(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->signalPresence(std::move(callback));
}

bool WebAccess::signalActivity(const ActivityParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->signalActivity(parameter, std::move(callback));
}

bool WebAccess::searchUsers(const UserSearchParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->searchUsers(parameter, std::move(callback));
}

bool WebAccess::searchRecommendedUsers(const RecommendedUserSearchParameter& parameter,
                                       WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->searchRecommendedUsers(parameter, std::move(callback));
}

bool WebAccess::favorUser(const std::string& user_id, bool is_add, WebResultCallback callback) {
    if (m_web_api == nullptr) {
        return false;
    }
    return is_add ? m_web_api->addFavoriteUser(user_id, std::move(callback))
                  : m_web_api->removeFavoriteUser(user_id, std::move(callback));
}

bool WebAccess::blockUser(const std::string& user_id, bool is_add, WebResultCallback callback) {
    if (m_web_api == nullptr) {
        return false;
    }
    return is_add ? m_web_api->addBlockedUser(user_id, std::move(callback))
                  : m_web_api->removeBlockedUser(user_id, std::move(callback));
}

bool WebAccess::reportUser(const ReportParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->reportUser(parameter, std::move(callback));
}

bool WebAccess::downloadProfile(const std::string& user_id, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadUserProfile(user_id, std::move(callback));
}

bool WebAccess::downloadBasicProfiles(const std::vector<std::string>& user_ids, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadBasicProfiles(user_ids, std::move(callback));
}

bool WebAccess::downloadRoomTagDictionary(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadRoomTagCatalog(std::move(callback));
}

bool WebAccess::downloadOnlineRoomCatalog(const RoomSearchParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->getOnlineRoomCatalog(parameter, std::move(callback));
}

bool WebAccess::downloadOfflineRoomCatalog(const RoomSearchParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->getOfflineRoomCatalog(parameter, std::move(callback));
}

bool WebAccess::downloadMyRoomCatalog(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->getMyRoomCatalog(std::move(callback));
}

bool WebAccess::downloadMyRooms(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->getMyRoomCatalog(std::move(callback));
}

bool WebAccess::downloadAvatarCatalog(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadAvatarCatalog(std::move(callback));
}

bool WebAccess::downloadSpecialAvatarCatalog(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadSpecialAvatarCatalog(std::move(callback));
}

bool WebAccess::downloadGenreDictionary(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadGenreCatalog(std::move(callback));
}

bool WebAccess::downloadProductDictionary(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadProductCatalog(std::move(callback));
}

bool WebAccess::downloadPartDictionary(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadPartCatalog(std::move(callback));
}

bool WebAccess::downloadMyProfile(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->getProfile(std::move(callback));
}

bool WebAccess::downloadMyActivities(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadActivities(std::move(callback));
}

bool WebAccess::uploadProfile(const ProfileParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->setProfile(parameter, std::move(callback));
}

bool WebAccess::uploadPart(const PartParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->setPart(parameter, std::move(callback));
}

bool WebAccess::linkTwitter(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->linkTwitter(std::move(callback));
}

bool WebAccess::unlinkTwitter(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->unlinkTwitter(std::move(callback));
}

bool WebAccess::downloadNews(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadNews(std::move(callback));
}

bool WebAccess::downloadAds(const LocaleParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadAds(parameter, std::move(callback));
}

bool WebAccess::downloadPromotion(const LocaleParameter& parameter, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadPromotion(parameter, std::move(callback));
}

bool WebAccess::downloadPromotionDetails(const PromotionDetailsParameter& parameter,
                                         WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadPromotionDetails(parameter, std::move(callback));
}

bool WebAccess::registerForPromotion(const std::string& promotion_id, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->registerForPromotion(promotion_id, std::move(callback));
}

bool WebAccess::downloadPromotionStatus(const std::string& promotion_id, WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadPromotionStatus(promotion_id, std::move(callback));
}

bool WebAccess::downloadRegisteredPromotion(WebResultCallback callback) {
    return m_web_api != nullptr && m_web_api->downloadRegisteredPromotion(std::move(callback));
}

bool WebAccess::downloadToolCatalog(WebResultCallback callback) {
    (void)callback;  // the service offers no tool catalog: nothing is sent, nothing calls back
    return false;
}

}  // namespace VELTRANO
