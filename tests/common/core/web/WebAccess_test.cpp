// The web access adapter in front of a running web client and the local web services: every access
// operation reaches its REST request, the add flags choose the list, nothing goes out before
// `initialize` or for the tool catalog, and the token is read from the account while it lives.

#include <WebApiServiceFixture.h>

#include <AccountDataSource.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <QLWebApi_.h>
#include <WebAccess.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using veltrano_test::WebApiService;

const std::string kToken = "tok-access-5f3d";

class FixedAccount final : public VELTRANO::AccountDataSource {
public:
    std::string getUserId() const override { return "me"; }
    std::string getClientId() const override { return "client"; }
    std::string getAccessToken() const override { return kToken; }
};

using Operation = std::function<bool(VELTRANO::WebAccess&, VELTRANO::WebResultCallback)>;

struct AccessCase {
    const char* name;
    Operation operation;
    std::string method;
    std::string path;
};

std::ostream& operator<<(std::ostream& out, const AccessCase& c) {
    return out << c.name;
}

VELTRANO::ProfileParameter nickname() {
    VELTRANO::ProfileParameter profile;
    profile.nickname = "n";
    return profile;
}

const AccessCase kCases[] = {
    {"AccountDeleteProfile",
     [](auto& a, auto c) { return static_cast<VELTRANO::AccountAccessDelegate&>(a).deleteProfile(c); },
     "POST", "/users/me/delete"},
    {"SignalPresence", [](auto& a, auto c) { return a.signalPresence(c); }, "POST", "/users/me/presence"},
    {"SignalActivity",
     [](auto& a, auto c) {
         return a.signalActivity(VELTRANO::ActivityParameter{VELTRANO::ActivitySignalType::recording, 5}, c);
     },
     "POST", "/users/me/activities"},
    {"SearchUsers",
     [](auto& a, auto c) {
         return a.searchUsers(VELTRANO::UserSearchParameter{"k", 1, 2}, c);
     },
     "GET", "/users"},
    {"SearchRecommendedUsers",
     [](auto& a, auto c) { return a.searchRecommendedUsers(VELTRANO::RecommendedUserSearchParameter{3}, c); },
     "GET", "/users/recommend"},
    {"FavorUserAdds", [](auto& a, auto c) { return a.favorUser("u", true, c); }, "POST",
     "/users/me/profile/favoriteusers"},
    {"FavorUserFalseRemoves", [](auto& a, auto c) { return a.favorUser("u", false, c); }, "POST",
     "/users/me/profile/favoriteusers/u/remove"},
    {"BlockUserTrueAdds", [](auto& a, auto c) { return a.blockUser("u", true, c); }, "POST",
     "/users/me/profile/blockedusers"},
    {"BlockUserFalseRemoves", [](auto& a, auto c) { return a.blockUser("u", false, c); }, "POST",
     "/users/me/profile/blockedusers/u/remove"},
    {"ReportUser",
     [](auto& a, auto c) {
         return a.reportUser(VELTRANO::ReportParameter{"u", VELTRANO::ReportReason::defamation, {}}, c);
     },
     "POST", "/users/u/report"},
    {"DownloadProfile", [](auto& a, auto c) { return a.downloadProfile("u", c); }, "GET", "/users/u"},
    {"DownloadBasicProfiles", [](auto& a, auto c) { return a.downloadBasicProfiles({"u"}, c); }, "POST",
     "/users/basicInfo"},
    {"RoomTagDictionary", [](auto& a, auto c) { return a.downloadRoomTagDictionary(c); }, "GET",
     "/system/catalog/roomTags"},
    {"OnlineRoomCatalog", [](auto& a, auto c) { return a.downloadOnlineRoomCatalog({}, c); }, "GET",
     "/rooms/online"},
    {"OfflineRoomCatalog", [](auto& a, auto c) { return a.downloadOfflineRoomCatalog({}, c); }, "GET",
     "/rooms/offline"},
    {"MyRoomCatalog", [](auto& a, auto c) { return a.downloadMyRoomCatalog(c); }, "GET", "/rooms/me"},
    {"MyRoomsOfTheEditor", [](auto& a, auto c) { return a.downloadMyRooms(c); }, "GET", "/rooms/me"},
    {"AvatarCatalog", [](auto& a, auto c) { return a.downloadAvatarCatalog(c); }, "GET",
     "/system/catalog/avatar/preset"},
    {"SpecialAvatarCatalog", [](auto& a, auto c) { return a.downloadSpecialAvatarCatalog(c); }, "GET",
     "/system/catalog/avatar/special"},
    {"GenreDictionary", [](auto& a, auto c) { return a.downloadGenreDictionary(c); }, "GET",
     "/system/catalog/genres"},
    {"ProductDictionary", [](auto& a, auto c) { return a.downloadProductDictionary(c); }, "GET",
     "/system/catalog/products"},
    {"PartDictionary", [](auto& a, auto c) { return a.downloadPartDictionary(c); }, "GET",
     "/system/catalog/parts"},
    {"MyProfile", [](auto& a, auto c) { return a.downloadMyProfile(c); }, "GET", "/users/me/profile"},
    {"MyActivities", [](auto& a, auto c) { return a.downloadMyActivities(c); }, "GET", "/activities"},
    {"UploadProfile", [](auto& a, auto c) { return a.uploadProfile(nickname(), c); }, "POST",
     "/users/me/profile"},
    {"UploadPart",
     [](auto& a, auto c) {
         return a.uploadPart(VELTRANO::PartParameter{"bass", {}}, c);
     },
     "POST", "/users/me/profile"},
    {"LinkTwitter", [](auto& a, auto c) { return a.linkTwitter(c); }, "GET", "/twitter/link_url"},
    {"UnlinkTwitter", [](auto& a, auto c) { return a.unlinkTwitter(c); }, "POST",
     "/users/me/twitterInfo/unlink"},
    {"EditorDeleteProfile",
     [](auto& a, auto c) { return static_cast<VELTRANO::ProfileEditorAccessDelegate&>(a).deleteProfile(c); },
     "POST", "/users/me/delete"},
    {"News", [](auto& a, auto c) { return a.downloadNews(c); }, "GET", "/news"},
    {"Ads", [](auto& a, auto c) { return a.downloadAds({}, c); }, "GET", "/ads"},
    {"Promotion", [](auto& a, auto c) { return a.downloadPromotion({}, c); }, "GET", "/promotions"},
    {"PromotionDetails",
     [](auto& a, auto c) {
         return a.downloadPromotionDetails({{}, "p"}, c);
     },
     "GET", "/promotions/p"},
    {"RegisterForPromotion", [](auto& a, auto c) { return a.registerForPromotion("p", c); }, "POST",
     "/promotions/p/register"},
    {"PromotionStatus", [](auto& a, auto c) { return a.downloadPromotionStatus("p", c); }, "GET",
     "/promotions/p/status"},
    {"RegisteredPromotion", [](auto& a, auto c) { return a.downloadRegisteredPromotion(c); }, "GET",
     "/promotions/me/registered"},
};

class WebAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(m_queue);
        m_service.clear();
        m_service.issueToken(kToken);
        ASSERT_TRUE(m_client.initialize({WebApiService::shared().base(), ""}));
        m_client.setSessionObj(kToken, false);
    }
    void TearDown() override {
        EXPECT_TRUE(m_client.finalize());
        VELTRANO::MainQueue::install(m_previous);
    }

    // Runs `operation` and waits (bounded) for its callback; the answer's transport result.
    int32_t runAndWait(const Operation& operation) {
        auto result = std::make_shared<std::atomic<int32_t>>(1);
        if (!operation(*m_access, [result](const VELTRANO::WebResponse& answer) {
                result->store(answer.result);
                return true;
            })) {
            return 1;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (result->load() == 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result->load();
    }

    veltrano::test::WebServicesProcess& m_service = WebApiService::shared().process();
    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    qlwebapi::QLWebApi_ m_client;
    std::shared_ptr<VELTRANO::WebAccess> m_access = std::make_shared<VELTRANO::WebAccess>();
};

class WebAccessOperation : public WebAccessTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(WebAccessOperation, ReachesItsRequest) {
    const AccessCase& c = GetParam();
    m_access->initialize(std::make_shared<FixedAccount>(), &m_client);
    EXPECT_EQ(runAndWait(c.operation), 0);
    const auto sent = m_service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].path, c.path);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, WebAccessOperation, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WebAccessTest, FavourAndBlockListsFollowTheFlags) {
    m_access->initialize(std::make_shared<FixedAccount>(), &m_client);
    EXPECT_EQ(runAndWait([](auto& a, auto c) { return a.favorUser("x", true, c); }), 0);
    EXPECT_EQ(runAndWait([](auto& a, auto c) { return a.blockUser("y", true, c); }), 0);
    EXPECT_EQ(m_service.control("lists"), R"({"favorites": ["x"], "blocked": ["y"]})");
    EXPECT_EQ(runAndWait([](auto& a, auto c) { return a.favorUser("x", false, c); }), 0);
    EXPECT_EQ(runAndWait([](auto& a, auto c) { return a.blockUser("y", false, c); }), 0);
    EXPECT_EQ(m_service.control("lists"), R"({"favorites": [], "blocked": []})");
}

TEST_F(WebAccessTest, NothingBeforeInitializeNorForTheToolCatalog) {
    bool called = false;
    const VELTRANO::WebResultCallback callback = [&called](const VELTRANO::WebResponse&) {
        called = true;
        return true;
    };
    for (const AccessCase& c : kCases) {
        EXPECT_FALSE(c.operation(*m_access, callback)) << c.name;
    }
    m_access->initialize(std::make_shared<FixedAccount>(), &m_client);
    EXPECT_FALSE(m_access->downloadToolCatalog(callback));
    // The client's refusals come back as they are.
    EXPECT_FALSE(m_access->favorUser("", true, callback));
    EXPECT_EQ(runAndWait([](auto& a, auto c) { return a.downloadNews(c); }),
              0);  // in order after all of them
    EXPECT_EQ(m_service.requests().size(), 1u);
    EXPECT_FALSE(called);
}

TEST_F(WebAccessTest, TheTokenComesFromTheAccountWhileItLives) {
    auto account = std::make_shared<FixedAccount>();
    EXPECT_EQ(m_access->accessToken(), "");
    m_access->initialize(account, &m_client);
    EXPECT_EQ(m_access->accessToken(), kToken);
    account.reset();
    EXPECT_EQ(m_access->accessToken(), "");
    m_access->finalize();
    EXPECT_EQ(runAndWait([](auto& a, auto c) { return a.downloadNews(c); }), 0);  // still forwards
}

}  // namespace
