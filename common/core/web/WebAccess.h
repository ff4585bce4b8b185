#pragma once

#include "access/AccountAccessDelegate.h"
#include "access/ActivityControllerAccessDelegate.h"
#include "access/CommunityAccessDelegate.h"
#include "access/LobbyAccessDelegate.h"
#include "access/RoomEditorAccessDelegate.h"
#include "access/ProfileAccessDelegate.h"
#include "access/ProfileEditorAccessDelegate.h"
#include "access/NewsAccessDelegate.h"
#include "access/AdsAccessDelegate.h"
#include "access/PromotionAccessDelegate.h"
#include "access/PromotionDetailsAccessDelegate.h"
#include "access/PromotionStatusAccessDelegate.h"
#include "access/SelfPromotionAccessDelegate.h"
#include "access/ToolCatalogAccessDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace qlwebapi {
class IQLWebApi;
}

namespace VELTRANO {

class AccountDataSource;

/**
 * The one object through which the managers of the core reach the REST web service: it implements every
 * manager's access interface and forwards each operation, arguments and callback unchanged, to the
 * process-wide web client. It looks at no answer. Before `initialize` every operation does nothing and
 * returns false. Operations: main thread; the callbacks run on the web client's worker thread.
 */
class WebAccess final : public std::enable_shared_from_this<WebAccess>,
                        public AccountAccessDelegate,
                        public ActivityControllerAccessDelegate,
                        public CommunityAccessDelegate,
                        public LobbyAccessDelegate,
                        public RoomEditorAccessDelegate,
                        public ProfileAccessDelegate,
                        public ProfileEditorAccessDelegate,
                        public NewsAccessDelegate,
                        public AdsAccessDelegate,
                        public PromotionAccessDelegate,
                        public PromotionDetailsAccessDelegate,
                        public PromotionStatusAccessDelegate,
                        public SelfPromotionAccessDelegate,
                        public ToolCatalogAccessDelegate {
public:
    WebAccess() = default;
    ~WebAccess() override = default;
    WebAccess(const WebAccess&) = delete;
    WebAccess& operator=(const WebAccess&) = delete;
    WebAccess(WebAccess&&) = delete;
    WebAccess& operator=(WebAccess&&) = delete;

    /** Keeps the account weakly (replacing an earlier one) and the web client, which outlives the adapter. */
    void initialize(const std::shared_ptr<AccountDataSource>& account, qlwebapi::IQLWebApi* web_api);
    /** Nothing to end: the adapter owns neither the client nor the account. */
    void finalize();
    /** The account's access token while the account lives; empty otherwise. */
    std::string accessToken() const;

    bool deleteProfile(WebResultCallback callback) override;
    bool signalPresence(WebResultCallback callback) override;
    bool signalActivity(const ActivityParameter& parameter, WebResultCallback callback) override;
    bool searchUsers(const UserSearchParameter& parameter, WebResultCallback callback) override;
    bool searchRecommendedUsers(const RecommendedUserSearchParameter& parameter,
                                WebResultCallback callback) override;
    bool favorUser(const std::string& user_id, bool is_add, WebResultCallback callback) override;
    bool blockUser(const std::string& user_id, bool is_add, WebResultCallback callback) override;
    bool reportUser(const ReportParameter& parameter, WebResultCallback callback) override;
    bool downloadProfile(const std::string& user_id, WebResultCallback callback) override;
    bool downloadBasicProfiles(const std::vector<std::string>& user_ids, WebResultCallback callback) override;
    bool downloadRoomTagDictionary(WebResultCallback callback) override;
    bool downloadOnlineRoomCatalog(const RoomSearchParameter& parameter, WebResultCallback callback) override;
    bool downloadOfflineRoomCatalog(const RoomSearchParameter& parameter,
                                    WebResultCallback callback) override;
    bool downloadMyRoomCatalog(WebResultCallback callback) override;
    bool downloadMyRooms(WebResultCallback callback) override;
    bool downloadAvatarCatalog(WebResultCallback callback) override;
    bool downloadSpecialAvatarCatalog(WebResultCallback callback) override;
    bool downloadGenreDictionary(WebResultCallback callback) override;
    bool downloadProductDictionary(WebResultCallback callback) override;
    bool downloadPartDictionary(WebResultCallback callback) override;
    bool downloadMyProfile(WebResultCallback callback) override;
    bool downloadMyActivities(WebResultCallback callback) override;
    bool uploadProfile(const ProfileParameter& parameter, WebResultCallback callback) override;
    bool uploadPart(const PartParameter& parameter, WebResultCallback callback) override;
    bool linkTwitter(WebResultCallback callback) override;
    bool unlinkTwitter(WebResultCallback callback) override;
    bool downloadNews(WebResultCallback callback) override;
    bool downloadAds(const LocaleParameter& parameter, WebResultCallback callback) override;
    bool downloadPromotion(const LocaleParameter& parameter, WebResultCallback callback) override;
    bool downloadPromotionDetails(const PromotionDetailsParameter& parameter,
                                  WebResultCallback callback) override;
    bool registerForPromotion(const std::string& promotion_id, WebResultCallback callback) override;
    bool downloadPromotionStatus(const std::string& promotion_id, WebResultCallback callback) override;
    bool downloadRegisteredPromotion(WebResultCallback callback) override;
    bool downloadToolCatalog(WebResultCallback callback) override;

private:
    std::weak_ptr<AccountDataSource> m_account;
    qlwebapi::IQLWebApi* m_web_api = nullptr;
};

}  // namespace VELTRANO
