#include "NavigatorFixture.h"

#include <Base64Codec.h>
#include <PersistenceStateStore.h>
#include <UpdateListStandin.h>
#include <WebContentKeyUtility.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace VELTRANO;
using namespace VELTRANO::TestNavigator;
using veltrano_test::PublishedList;
using veltrano_test::UpdateListStandin;
using veltrano_test::WebApiService;

namespace {

constexpr const char* kStatic = "https://api.test/system/static";

// --- addresses -------------------------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    std::function<void(FakeDependency&)> setup;
    char kind;  // 'w' web content, 'm' manual, 'f' FAQ
    const char* key;
    std::string expected;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

auto country(const char* code) {
    return [code](FakeDependency& d) { d.account->country = code; };
}

const AddressCase kAddressCases[] = {
    {"news for KR", country("KR"), 'w', "news", "https://www.test/global/v2/play/information/"},
    {"news for JP", country("JP"), 'w', "news", "https://www.test/v2/play/information/"},
    {"news without a country", country(""), 'w', "news", "https://www.test/global/v2/play/information/"},
    {"news with a slashless site", [](FakeDependency& d) { d.uri->website = "https://www.test"; }, 'w',
     "news", "https://www.test/v2/play/information/"},
    {"news without a site", [](FakeDependency& d) { d.uri->website = ""; }, 'w', "news", ""},
    {"faq page", country("JP"), 'w', "faq", "https://www.test/v2/play/faq/index_pc.html"},
    {"faq device error", country("JP"), 'f', "deviceError",
     "https://www.test/v2/play/faq/index_pc.html#DeviceError"},
    {"faq device error for KR", country("KR"), 'f', "deviceError",
     "https://www.test/global/v2/play/faq/index_pc.html#DeviceError"},
    {"faq top on a phone", [](FakeDependency& d) { d.system->platform = Platform::ios; }, 'f', "top",
     "https://www.test/v2/play/faq/index_pc.html#top"},
    {"faq key with a capital", country("JP"), 'f', "DeviceError", ""},
    {"faq without a site", [](FakeDependency& d) { d.uri->website = ""; }, 'f', "top", ""},
    {"manual audio device in Japanese", country("JP"), 'm', "audioDevice",
     std::string(kStatic) + "/help_link.html?plat=desktop&target=audiodevice&lang=ja"},
    {"manual in English", [](FakeDependency& d) { d.system->language = Language::english; }, 'm', "top",
     std::string(kStatic) + "/help_link.html?plat=desktop&target=top&lang=en-US"},
    {"manual in Korean", [](FakeDependency& d) { d.system->language = Language::korean; }, 'm', "midiControl",
     std::string(kStatic) + "/help_link.html?plat=desktop&target=midicontrol&lang=ko"},
    {"manual in an unknown language", [](FakeDependency& d) { d.system->language.reset(); }, 'm',
     "soundQuality", std::string(kStatic) + "/help_link.html?plat=desktop&target=soundquality&lang=en-US"},
    {"manual on a phone", [](FakeDependency& d) { d.system->platform = Platform::android; }, 'm', "top",
     std::string(kStatic) + "/help_link.html?plat=mobile&target=top&lang=ja"},
    {"manual on an unknown platform", [](FakeDependency& d) { d.system->platform.reset(); }, 'm', "top",
     std::string(kStatic) + "/help_link.html?plat=desktop&target=top&lang=ja"},
    {"manual without a system source", [](FakeDependency& d) { d.system.reset(); }, 'm', "top", ""},
    {"manual of an unknown key", country("JP"), 'm', "audiodevice", ""},
    {"web manual is the top page", country("KR"), 'w', "manual",
     std::string(kStatic) + "/help_link.html?plat=desktop&target=top&lang=ja"},
    {"manual without a service address", [](FakeDependency& d) { d.uri->api = ""; }, 'm', "top", ""},
    {"song report without a service address", [](FakeDependency& d) { d.uri->api = ""; }, 'w', "songReport",
     ""},
    {"faq without a service address", [](FakeDependency& d) { d.uri->api = ""; }, 'f', "deviceError",
     "https://www.test/v2/play/faq/index_pc.html#DeviceError"},
    {"song report for JP", country("JP"), 'w', "songReport",
     std::string(kStatic) + "/usage-report/song-form.html"},
    {"song report for KR", country("KR"), 'w', "songReport", ""},
    {"song report without a country", country(""), 'w', "songReport", ""},
    {"consent documents are the account's", country("KR"), 'w', "eula", "https://eula.test/KR"},
    {"privacy policy", country("KR"), 'w', "privacyPolicy", "https://privacy.test/KR"},
    {"terms of use", country("JP"), 'w', "websiteTermsOfUse", "https://terms.test/JP"},
    {"inquiry", country("JP"), 'w', "inquiry", "https://inquiry.test/JP"},
    {"account management", country("JP"), 'w', "accountManagement", "https://account.test/JP"},
    {"download before any check", country("JP"), 'w', "download", ""},
    {"web key with a capital", country("JP"), 'w', "Download", ""},
    {"web content without addresses", [](FakeDependency& d) { d.uri.reset(); }, 'w', "eula", ""},
};

class NavigatorAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NavigatorAddressTest, BuildsTheAddressOfTheCountryLanguageAndPlatform) {
    NavigatorEnvironment env;
    GetParam().setup(*env.dependency);
    const Navigator& navigator = *env.navigator;
    const std::string key = GetParam().key;
    const std::string got = GetParam().kind == 'w'   ? navigator.getWebContentUri(key)
                            : GetParam().kind == 'm' ? navigator.getManualContentUri(key)
                                                     : navigator.getFaqContentUri(key);
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, NavigatorAddressTest, ::testing::ValuesIn(kAddressCases));

TEST(NavigatorAddresses, WithoutAnAccountEveryWebContentKeyIsEmpty) {
    NavigatorEnvironment env;
    env.dependency->account.reset();
    for (const WebContentKey key : WebContentKeyUtility::allCases()) {
        EXPECT_EQ(env.navigator->getWebContentUri(WebContentKeyUtility::key(key)), "")
            << WebContentKeyUtility::key(key);
    }
    EXPECT_EQ(env.navigator->getEulaUri(), "");
    // The manual and FAQ pages need no account: an unlocalised site and the static resources.
    EXPECT_EQ(env.navigator->getFaqContentUri("top"), "https://www.test/v2/play/faq/index_pc.html#top");
    EXPECT_NE(env.navigator->getManualContentUri("top"), "");
}

TEST(NavigatorAddresses, WithoutItsDependencyEverythingFallsBack) {
    NavigatorEnvironment env;
    env.dependency.reset();
    auto navigator = std::make_shared<Navigator>(nullptr, env.manager);
    EXPECT_EQ(navigator->getWebContentUri("news"), "");
    EXPECT_EQ(navigator->getCurrentVersion(), "");
    EXPECT_TRUE(navigator->shouldAlertExternalLink());
    EXPECT_EQ(navigator->getZoomFactor(), std::optional<int64_t>(100));
    EXPECT_EQ(navigator->getChatFontSizeOffset(), 0);
    EXPECT_FALSE(navigator->shouldEditProfile());
    navigator->setZoomFactor(80);
    navigator->setShouldEditProfile(true);
    EXPECT_TRUE(env.announced().empty());
    navigator->checkUpdate(false);
    EXPECT_EQ(navigator->getManualUpdateCheckState(), UpdateCheckState::failed);
}

// --- widgets and preferences -----------------------------------------------------------------------------

TEST(NavigatorWidgets, AnnouncesWhatTheShellActsOn) {
    NavigatorEnvironment env;
    env.navigator->initialize();
    EXPECT_EQ(env.announced(), (std::vector<Announcement>{{20, ""}, {21, ""}}));

    env.navigator->openUri("https://www.test/a?b=c");
    const std::string path = "/home/me/Music/VELTRANO_REC/take 1.wav";
    env.navigator->presentLocalContent(path);
    env.navigator->triggerNavigation(6, "81C82FDD-42CC-4C17-ADE5-E5759D7F1607");
    env.navigator->alertVstMultiBool();
    env.navigator->setDisabledGpu(true);
    EXPECT_EQ(env.announced(), (std::vector<Announcement>{{12, "https://www.test/a?b=c"},
                                                          {13, Base64Codec::encode(path)},
                                                          {6, "81C82FDD-42CC-4C17-ADE5-E5759D7F1607"},
                                                          {19, ""},
                                                          {23, ""}}));
    EXPECT_EQ(Base64Codec::decode(Base64Codec::encode(path)), path);
    EXPECT_TRUE(env.navigator->isDisabledGpu());
}

TEST(NavigatorWidgets, ASessionStateWithAPayloadAsksThePagesToRereadTheCheck) {
    NavigatorEnvironment env;
    env.navigator->initialize();
    env.announced();
    env.post(Notification(Notification::Key::sessionState));
    EXPECT_TRUE(env.announced().empty());
    Notification with_payload(Notification::Key::sessionState);
    with_payload.setPayload(Notification::appendiceGeneralKey, int32_t{6});
    env.post(with_payload);
    EXPECT_EQ(env.announced(), (std::vector<Announcement>{{3, ""}}));
    env.navigator->finalize();
    env.post(with_payload);
    EXPECT_TRUE(env.announced().empty());
}

TEST(NavigatorPreferences, SettersStoreThroughThePreferencesAndAnnounce) {
    NavigatorEnvironment env;
    env.navigator->setZoomFactor(250);
    EXPECT_EQ(env.navigator->getZoomFactor(), std::optional<int64_t>(100));
    env.navigator->setZoomFactor(75);
    EXPECT_EQ(env.navigator->getZoomFactor(), std::optional<int64_t>(75));
    env.navigator->setZoomFactor(int64_t{1} << 40);  // not wrapped into a small 32-bit number
    EXPECT_EQ(env.navigator->getZoomFactor(), std::optional<int64_t>(100));
    env.navigator->setChatFontSizeOffset(-5);
    EXPECT_EQ(env.navigator->getChatFontSizeOffset(), 0);
    env.navigator->setChatFontSizeOffset(12);
    EXPECT_EQ(env.navigator->getChatFontSizeOffset(), 12);
    env.navigator->setShouldAlertExternalLink(false);
    EXPECT_FALSE(env.navigator->shouldAlertExternalLink());
    EXPECT_EQ(env.announced(),
              (std::vector<Announcement>{{21, ""}, {21, ""}, {21, ""}, {22, ""}, {22, ""}, {20, ""}}));

    for (const char* key : {"welcome", "lobby", "audioSettings", "studio"}) {
        EXPECT_FALSE(env.navigator->isTutorialPresented(key)) << key;
        env.navigator->setTutorialPresented(key, true);
        EXPECT_TRUE(env.navigator->isTutorialPresented(key)) << key;
    }
    env.dependency->preferences->reset();
    for (const char* key : {"Welcome", "", "tutorial", "welcome "}) {
        env.navigator->setTutorialPresented(key, true);
        EXPECT_FALSE(env.navigator->isTutorialPresented(key)) << key;
    }
    for (const char* key : {"welcome", "lobby", "audioSettings", "studio"}) {
        EXPECT_FALSE(env.navigator->isTutorialPresented(key)) << key;
    }
    EXPECT_TRUE(env.announced().empty());
}

TEST(NavigatorPrompts, StateFileIsReadAfreshForEveryQuery) {
    NavigatorEnvironment env;
    EXPECT_FALSE(env.navigator->shouldEditProfile());
    env.navigator->setShouldEditProfile(true);
    env.navigator->setShouldAlertAccountDeletion(true);
    EXPECT_EQ(env.announced(), (std::vector<Announcement>{{15, ""}, {16, ""}}));
    EXPECT_TRUE(env.navigator->shouldEditProfile());
    EXPECT_TRUE(env.navigator->shouldAlertAccountDeletion());

    // Another store writes the file between two queries.
    auto other = std::make_shared<PersistenceStateStore>();
    other->initialize(env.folder.file(PersistenceStateStore::kFileName));
    ASSERT_TRUE(other->load());
    other->setShouldEditProfile(false);
    ASSERT_TRUE(other->save());
    EXPECT_FALSE(env.navigator->shouldEditProfile());
    EXPECT_TRUE(env.navigator->shouldAlertAccountDeletion());

    env.dependency->uri.reset();
    EXPECT_FALSE(env.navigator->shouldAlertAccountDeletion());
    env.navigator->setShouldEditProfile(true);
    EXPECT_TRUE(env.announced().empty());
}

// --- update check ----------------------------------------------------------------------------------------

constexpr const char* kDownloadHost = "downloads.example.test";
constexpr const char* kBuiltInDownload = "https://downloads.example.test/play/dl/";

class NavigatorUpdateTest : public ::testing::Test {
public:
    static void publish(std::vector<std::pair<std::string, bool>> versions,
                        const std::string& download = veltrano_test::kUpdateTestDownload) {
        PublishedList list;
        list.versions = std::move(versions);
        list.download_uri = download;
        UpdateListStandin::publish("hvid-jp", list);
    }

protected:
    void SetUp() override {
        UpdateListStandin::deploy("\"download_page_host\":\"" + std::string(kDownloadHost) + "\"");
        WebApiService::shared().process().clear();
        UpdateListStandin::remove("hvid-jp");
        env.dependency->uri->update_base = UpdateListStandin::baseUri();
    }
    void TearDown() override { UpdateListStandin::remove("hvid-jp"); }

    NavigatorEnvironment env;
};

struct StateCase {
    const char* name;
    std::function<void()> publish;
    bool automatic;
    bool suppressed;
    UpdateCheckState expected;
    const char* latest = "";  ///< the stored new version when one was found
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class NavigatorUpdateStateTest : public NavigatorUpdateTest,
                                 public ::testing::WithParamInterface<StateCase> {};

const StateCase kStateCases[] = {
    {"none newer",
     [] {
         NavigatorUpdateTest::publish({{"2.3.9", false}});
     },
     false, false, UpdateCheckState::upToDate},
    {"newer, manual",
     [] {
         NavigatorUpdateTest::publish({{"2.4.0", false}});
     },
     false, true, UpdateCheckState::available, "2.4.0"},
    {"newer, automatic",
     [] {
         NavigatorUpdateTest::publish({{"2.4.0", false}});
     },
     true, false, UpdateCheckState::available, "2.4.0"},
    {"newer, automatic, suppressed",
     [] {
         NavigatorUpdateTest::publish({{"2.4.0", false}});
     },
     true, true, UpdateCheckState::suppressed, "2.4.0"},
    {"forced, automatic, suppressed",
     [] {
         NavigatorUpdateTest::publish({{"2.4.0", true}});
     },
     true, true, UpdateCheckState::forced, "2.4.0"},
    {"newer forced second entry",
     [] {
         NavigatorUpdateTest::publish({{"2.5.0", false}, {"2.4.0", true}});
     },
     false, false, UpdateCheckState::forced, "2.5.0"},
    {"digest over another address",
     [] {
         PublishedList list;
         list.versions = {{"2.4.0", true}};
         list.hash_download_uri = "https://elsewhere.test/";
         UpdateListStandin::publish("hvid-jp", list);
     },
     false, false, UpdateCheckState::upToDate},
    {"another platform's list",
     [] {
         PublishedList list;
         list.versions = {{"2.4.0", true}};
         list.platform = "win";
         UpdateListStandin::publish("hvid-jp", list);
     },
     true, false, UpdateCheckState::upToDate},
    {"empty list", [] { NavigatorUpdateTest::publish({}); }, false, false, UpdateCheckState::upToDate},
    {"no list (404)", [] {}, false, false, UpdateCheckState::failed},
    {"server error", [] { UpdateListStandin::publishRaw("hvid-jp", "{}", 500); }, true, false,
     UpdateCheckState::failed},
};

TEST_P(NavigatorUpdateStateTest, TurnsTheCheckIntoItsState) {
    const StateCase& c = GetParam();
    c.publish();
    env.dependency->preferences->setSuppressedUpdateNotification(c.suppressed);
    env.navigator->checkUpdate(c.automatic);
    const auto state =
        c.automatic ? env.navigator->getAutoUpdateCheckState() : env.navigator->getManualUpdateCheckState();
    EXPECT_EQ(state, c.expected);
    EXPECT_EQ(
        c.automatic ? env.navigator->getManualUpdateCheckState() : env.navigator->getAutoUpdateCheckState(),
        UpdateCheckState::notChecked);
    const int widget = c.automatic ? 4 : 5;
    const bool found = *c.latest != '\0';
    std::vector<Announcement> expected{{widget, ""}, {widget, ""}};
    if (found) {
        expected.insert(expected.end(), {{18, ""}, {10, "download"}});
    }
    EXPECT_EQ(env.announced(), expected);
    EXPECT_EQ(env.navigator->getNewVersion(), c.latest);
    EXPECT_EQ(env.navigator->getWebContentUri("download"), found ? veltrano_test::kUpdateTestDownload : "");
}

INSTANTIATE_TEST_SUITE_P(States, NavigatorUpdateStateTest, ::testing::ValuesIn(kStateCases));

TEST_F(NavigatorUpdateTest, AskesForTheProvidersListOfThisPlatform) {
    publish({{"2.4.0", false}});
    env.navigator->checkUpdate(false);
    const auto requests = WebApiService::shared().process().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/system/config/hvid-jp/linux/update.json");
    EXPECT_TRUE(WebApiService::ownLines(requests[0]).empty());
    EXPECT_EQ(env.navigator->getNewVersion(), "2.4.0");
    EXPECT_EQ(env.navigator->getCurrentVersion(), "2.3.9");
}

TEST_F(NavigatorUpdateTest, TheBuiltInDownloadPageStaysUnlessTheListGivesAnHttpsAddress) {
    for (const char* address : {"", "http://downloads.test/", "file:///tmp/veltrano"}) {
        publish({{"2.4.0", false}}, address);
        env.navigator->checkUpdate(false);
        EXPECT_EQ(env.navigator->getWebContentUri("download"), kBuiltInDownload) << address;
    }
    publish({{"2.4.0", false}}, "https://downloads.test/new/");
    env.navigator->checkUpdate(false);
    EXPECT_EQ(env.navigator->getWebContentUri("download"), "https://downloads.test/new/");
    // A later check that finds nothing newer keeps the last result.
    publish({{"2.3.9", false}});
    env.navigator->checkUpdate(false);
    EXPECT_EQ(env.navigator->getWebContentUri("download"), "https://downloads.test/new/");
    EXPECT_EQ(env.navigator->getNewVersion(), "2.4.0");
}

TEST_F(NavigatorUpdateTest, WithoutProviderPlatformOrVersionTheCheckFailsUnsent) {
    publish({{"2.4.0", false}});
    const std::vector<std::pair<const char*, std::function<void(FakeDependency&)>>> cases = {
        {"no provider", [](FakeDependency& d) { d.account->idp = ""; }},
        {"no platform", [](FakeDependency& d) { d.system->platform.reset(); }},
        {"platform without a key", [](FakeDependency& d) { d.system->platform = static_cast<Platform>(5); }},
        {"no version", [](FakeDependency& d) { d.system->version.reset(); }},
        {"no account", [](FakeDependency& d) { d.account.reset(); }},
        {"no addresses", [](FakeDependency& d) { d.uri.reset(); }},
        {"no system source", [](FakeDependency& d) { d.system.reset(); }},
    };
    for (const auto& [name, change] : cases) {
        NavigatorEnvironment local;
        local.dependency->uri->update_base = UpdateListStandin::baseUri();
        change(*local.dependency);
        local.navigator->checkUpdate(false);
        EXPECT_EQ(local.navigator->getManualUpdateCheckState(), UpdateCheckState::failed) << name;
        EXPECT_EQ(local.announced(), (std::vector<Announcement>{{5, ""}, {5, ""}})) << name;
    }
    EXPECT_TRUE(WebApiService::shared().process().requests().empty());
}

TEST_F(NavigatorUpdateTest, OnlyTheFirstCountryNotificationStartsTheAutomaticCheck) {
    publish({{"2.4.0", false}});
    env.navigator->initialize();
    env.announced();
    env.post(Notification(Notification::Key::countryCode));
    EXPECT_EQ(
        env.announced(),
        (std::vector<Announcement>{
            {10, "news"}, {10, "faq"}, {10, "songReport"}, {4, ""}, {4, ""}, {18, ""}, {10, "download"}}));
    EXPECT_EQ(env.navigator->getAutoUpdateCheckState(), UpdateCheckState::available);
    env.post(Notification(Notification::Key::countryCode));
    EXPECT_EQ(env.announced(), (std::vector<Announcement>{{10, "news"}, {10, "faq"}, {10, "songReport"}}));
    EXPECT_EQ(WebApiService::shared().process().requests().size(), 1u);
    // A page setting the automatic state back to 0 lets the next country start another check.
    env.navigator->setUpdateCheckState(UpdateCheckState::notChecked, true);
    env.post(Notification(Notification::Key::countryCode));
    EXPECT_EQ(WebApiService::shared().process().requests().size(), 2u);
}

}  // namespace
