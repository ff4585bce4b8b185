#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <ShellConfig.h>
#include <ShellNotification.h>
#include <TempFolder.h>
#include <ToolContentServer.h>
#include <WebCommunicationView.h>
#include <WebCommunicator.h>
#include <vtinternallog.h>

#include <Identifier.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO2 {
namespace {

using VELTRANO::Identifier::WebTool;
using veltrano_test::TempFolder;

/** A web view as the bridge and the host see it: it records what they do to it. */
class FakePage final : public IWebPage {
public:
    // The script is kept and not run, so tests compare its exact text.
    void evaluateScript(const std::string& script) override { scripts.push_back(script); }
    void reload() override { ++reloads; }
    void loadUri(const std::string& uri) override { loads.push_back(uri); }
    void setZoom(double factor) override { zooms.push_back(factor); }

    std::vector<std::string> scripts;
    std::vector<std::string> loads;
    // These are factors, not percentages: a posted "125" arrives here as 1.25.
    std::vector<double> zooms;
    int reloads = 0;
};

// One text handed to the core with the id of the tool it came from. The defaulted comparison lets
// a test check a whole list, order included, in one step.
struct CoreRequest {
    std::string message;
    std::string tool_id;
    bool operator==(const CoreRequest& other) const = default;
};

/** The main queue, a pages folder with the system tool's three files and a section script, and a bridge
 *  over fakes. */
class ShellFixture : public ::testing::Test {
protected:
    // The queue is installed before the bridge is made, so the bridge's work lands in it. Each
    // page file holds "content of" and its own relative path, which lets a test tell a served file
    // from an error text.
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(queue);
        const std::filesystem::path tool = std::filesystem::path(pages.path()) / WebTool::system;
        // The folder must exist first: an ofstream creates no folders, and a failed open would
        // pass silently here.
        std::filesystem::create_directories(tool / "assets");
        for (const std::string& file : toolPageFiles()) {
            std::ofstream(tool / file) << "content of " << file;
        }
        // Section scripts are not among toolPageFiles, so this one is written separately.
        std::ofstream(tool / "assets" / "studio-legacy.js") << "content of the studio section";
        bridge = makeBridge();
    }
    // The bridge goes first, so tasks it left in the queue run without it, as they may at
    // shutdown. Only after that does the previous queue return.
    void TearDown() override {
        bridge.reset();
        queue->runPending();
        VELTRANO::MainQueue::install(m_previous);
    }

    // Builds a bridge whose two outward calls are recorded. The check reads content_passes when it
    // is called, so a test can change the answer halfway through.
    std::shared_ptr<WebCommunicator> makeBridge() {
        WebCommunicator::Dependency dependency;
        dependency.request_core = [this](const std::string& message, const std::string& tool_id) {
            requests.push_back({message, tool_id});
            return true;
        };
        dependency.check = [this](const std::string& directory, const std::string& path,
                                  const std::string& tool_id) {
            checks.push_back({directory, path, tool_id});
            return content_passes;
        };
        dependency.pages_directory = pages.path();
        return WebCommunicator::create(std::move(dependency));
    }

    // The default query is the one for English and Japan. Hosts compare the whole address, so a
    // test for a foreign address changes the query and leaves the rest as it is.
    std::string pageUrl(const std::string& query = "?lang=en&country=JP&platform=linux") const {
        return "veltrano-tool://ui/" + WebTool::system + "/index.html" + query;
    }

    std::string toolFolder() const {
        return (std::filesystem::path(pages.path()) / WebTool::system).string();
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    TempFolder pages{"veltrano-shell-pages"};
    std::shared_ptr<WebCommunicator> bridge;
    std::vector<CoreRequest> requests;
    // Each entry holds the directory, the full path and the tool id, in that order.
    std::vector<std::vector<std::string>> checks;
    bool content_passes = true;

private:
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
};

// --- Language, country, tool names and page addresses ---------------------------------------------------

struct LocaleCase {
    // Becomes part of the test's name, so it has to be unique and may hold only letters, digits
    // and underscores.
    const char* name;
    // In order of preference; the first one alone also decides the country.
    std::vector<std::string> language_names;
    Language language;
    Country country;
};

// The language is that of the first name with a known code, the country that of the first name's
// region. {"fr_FR", "ko", "C"} therefore gives Korean but Japan, as fr_FR is the name asked for
// the country. What follows "." or "@" is ignored, so en_KR@x still gives Korea. With nothing
// known the results are English and Japan.
const LocaleCase kLocaleCases[] = {
    {"korean_locale", {"ko_KR.UTF-8", "ko_KR", "ko", "C"}, Language::korean, Country::korea},
    {"c_locale", {"C"}, Language::english, Country::japan},
    {"japanese", {"ja_JP.UTF-8", "ja", "C"}, Language::japanese, Country::japan},
    {"first_known_wins", {"fr_FR.UTF-8", "fr", "ja_JP", "C"}, Language::japanese, Country::japan},
    {"unknown_then_korean", {"fr_FR", "ko", "C"}, Language::korean, Country::japan},
    {"upper_case_is_not_a_code", {"JA", "C"}, Language::english, Country::japan},
    {"us_region", {"en_US.UTF-8@euro", "en"}, Language::english, Country::japan},
    {"korean_region_with_modifier", {"en_KR@x", "en"}, Language::english, Country::korea},
    {"empty", {}, Language::english, Country::japan},
};

class LocaleChoice : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleChoice, LanguageAndCountryComeFromTheLocaleNames) {
    const LocaleCase& c = GetParam();
    EXPECT_EQ(chooseLanguage(c.language_names), c.language);
    // front() on an empty list is undefined, so an empty list is asked about as an empty name.
    EXPECT_EQ(countryOfLocale(c.language_names.empty() ? std::string() : c.language_names.front()),
              c.country);
}

INSTANTIATE_TEST_SUITE_P(Shell, LocaleChoice, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Codes compare with their case. An unknown language falls back to English, whereas an unknown
// country gives no value and leaves the fallback to the caller.
TEST(ShellConfig, LanguageCodesAreExact) {
    EXPECT_EQ(languageValueOrDefault(std::string("ja")), Language::japanese);
    EXPECT_EQ(languageValueOrDefault(std::string("JA")), Language::english);
    EXPECT_EQ(languageValueOrDefault(std::string("fr")), Language::english);
    EXPECT_EQ(languageValueOrDefault(std::nullopt), Language::english);
    EXPECT_EQ(countryFromCode("KR"), Country::korea);
    EXPECT_EQ(countryFromCode("kr"), std::nullopt);
}

// The marker is special/uitest below the settings folder. Only its presence counts, so an empty
// file or a folder will do, and it is looked up anew for each address: the same call follows it as
// it appears, goes and comes back.
TEST_F(ShellFixture, PageAddressCarriesTheUitestMarkerWhileAFileOrFolderIsThere) {
    TempFolder settings("veltrano-shell-settings");
    const std::filesystem::path marker = std::filesystem::path(settings.path()) / "special" / "uitest";
    const std::string plain = pageUrl("?lang=ko&country=KR&platform=linux");
    EXPECT_EQ(toolPageUrl(WebTool::system, Language::korean, Country::korea, pages.path(), settings.path()),
              plain);

    std::filesystem::create_directories(marker.parent_path());
    std::ofstream(marker) << "";
    EXPECT_EQ(toolPageUrl(WebTool::system, Language::korean, Country::korea, pages.path(), settings.path()),
              plain + "&uitest=1");
    std::filesystem::remove(marker);
    EXPECT_EQ(toolPageUrl(WebTool::system, Language::korean, Country::korea, pages.path(), settings.path()),
              plain);
    std::filesystem::create_directories(marker);
    EXPECT_EQ(toolPageUrl(WebTool::system, Language::korean, Country::korea, pages.path(), settings.path()),
              plain + "&uitest=1");
}

// The unknown id gets a folder with a page in it, so the refusal can only come from the id and not
// from an absent file. An address needs both a known tool and its page on disk.
TEST_F(ShellFixture, UnknownOrMissingToolHasNoAddressAndNoName) {
    const std::string unknown = "00000000-0000-0000-0000-000000000000";
    std::filesystem::create_directories(std::filesystem::path(pages.path()) / unknown);
    std::ofstream(std::filesystem::path(pages.path()) / unknown / "index.html") << "x";
    EXPECT_EQ(toolPageUrl(unknown, Language::english, Country::japan, pages.path(), pages.path()),
              std::nullopt);
    EXPECT_EQ(toolName(unknown), std::nullopt);
    // A known tool whose page is not shipped has a name but no address.
    EXPECT_EQ(toolName(WebTool::chat), "Chat");
    EXPECT_EQ(toolPageUrl(WebTool::chat, Language::english, Country::japan, pages.path(), pages.path()),
              std::nullopt);
}

// Walks the enum by number, which relies on its values being contiguous from 1 with fileDropped as
// the last. A notification added behind fileDropped needs this bound moved to be covered.
TEST(ShellNotificationNames, EveryNameConvertsBackAndNothingElseDoes) {
    for (int value = 1; value <= static_cast<int>(ShellNotification::fileDropped); ++value) {
        const auto key = static_cast<ShellNotification>(value);
        EXPECT_EQ(shellNotificationFromName(shellNotificationName(key)), key) << value;
    }
    // Differs from the real name only in its first letter, so names must match in case too.
    EXPECT_EQ(shellNotificationFromName("RequestUrl"), std::nullopt);
    EXPECT_EQ(shellNotificationFromName(""), std::nullopt);
    // The value none stands for no notification: nothing is posted and the call says so.
    EXPECT_FALSE(postShellNotification(ShellNotification::none));
}

// --- The page scheme's server --------------------------------------------------------------------------

struct SchemeCase {
    const char* name;
    // Appended to the scheme and host as it stands, so it has to begin with a slash.
    std::string path_and_query;
    int status;
};

const SchemeCase kSchemeCases[] = {
    {"page", "/" + WebTool::system + "/index.html?lang=en", 200},
    {"polyfills", "/" + WebTool::system + "/assets/polyfills-legacy.js", 200},
    {"script", "/" + WebTool::system + "/assets/index-legacy.js", 200},
    {"section_script", "/" + WebTool::system + "/assets/studio-legacy.js", 200},
    {"unlisted_file", "/" + WebTool::system + "/assets/extra.js", 404},
    {"unlisted_section_script", "/" + WebTool::system + "/assets/nosuch-legacy.js", 404},
    {"upper_case_section_script", "/" + WebTool::system + "/assets/Community-legacy.js", 404},
    {"parent_path_inside", "/" + WebTool::system + "/assets/../index.html", 200},
    {"parent_path_outside", "/" + WebTool::system + "/../../../etc/passwd", 404},
    {"encoded_parent_path", "/" + WebTool::system + "/assets/..%2Findex.html", 404},
    {"folder_only", "/" + WebTool::system + "/", 404},
    {"unknown_tool", "/00000000-0000-0000-0000-000000000000/index.html", 404},
    {"lower_case_tool", "/93166f10-210c-4f72-b409-bbd33a9e24aa/index.html", 404},
    {"root", "/", 404},
};

// ShellFixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SchemeServing : public ShellFixture, public ::testing::WithParamInterface<SchemeCase> {};

// The content check passes throughout, so the status depends on the address and the files alone.
TEST_P(SchemeServing, OnlyListedFilesOfKnownToolsAreServedUnderThePolicy) {
    std::vector<std::string> refused;
    const ToolContentServer server(
        pages.path(), [](const std::string&, const std::string&, const std::string&) { return true; },
        [&refused](const std::string& tool_id) { refused.push_back(tool_id); });
    const VELTRANO::PlatformSchemeResponse response =
        server.serve("veltrano-tool://ui" + GetParam().path_and_query);
    EXPECT_EQ(response.status, GetParam().status);
    // Looked for on refusals as well: the policy header goes out with a 404 just as with a page.
    bool has_policy = false;
    for (const auto& [name, value] : response.headers) {
        has_policy =
            has_policy || (name == "Content-Security-Policy" && value == kToolPageContentSecurityPolicy);
    }
    EXPECT_TRUE(has_policy);
    if (GetParam().status == 200) {
        EXPECT_EQ(response.body.rfind("content of ", 0), 0U);
        EXPECT_TRUE(refused.empty());
    } else {
        EXPECT_EQ(response.body, "Not found");
        // The callback runs once for each refusal, even where the address names no known tool, as
        // for "/".
        EXPECT_EQ(refused.size(), 1U);
    }
}

INSTANTIATE_TEST_SUITE_P(Shell, SchemeServing, ::testing::ValuesIn(kSchemeCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Tests the name alone; no file has to exist. Between "assets/" and "-legacy.js" stands a name
// that starts with a lower-case letter and goes on with lower-case letters, digits and single
// hyphens. So chat-panel2 passes, while 2studio starts with a digit and studio--panel has an empty
// part between its hyphens.
TEST(ShellConfig, APageMayAskForItsThreeFilesAndSectionScriptsByName) {
    const std::pair<const char*, bool> cases[] = {
        {"index.html", true},
        {"assets/index-legacy.js", true},
        {"assets/polyfills-legacy.js", true},
        {"assets/studio-legacy.js", true},
        {"assets/chat-panel2-legacy.js", true},
        {"assets/-legacy.js", false},
        {"assets/Studio-legacy.js", false},
        {"assets/2studio-legacy.js", false},
        {"assets/studio--panel-legacy.js", false},
        {"assets/studio--legacy.js", false},
        {"assets/studio_panel-legacy.js", false},
        {"assets/more/studio-legacy.js", false},
        {"assets/../studio-legacy.js", false},
        {"studio-legacy.js", false},
        {"assets/studio-legacy.js.map", false},
        {"assets/studio.js", false},
    };
    for (const auto& [file, listed] : cases) {
        EXPECT_EQ(isToolPageFile(file), listed) << file;
    }
}

// The check is given the tool's folder, the file's full path and the tool id. When it says no, the
// answer is the same 404 as for a missing file, and only the callback learns which tool was
// refused.
TEST_F(ShellFixture, AFileFailingItsCheckIsRefusedNamingTheTool) {
    std::vector<std::vector<std::string>> asked;
    std::vector<std::string> refused;
    const ToolContentServer server(
        pages.path(),
        [&asked](const std::string& directory, const std::string& path, const std::string& tool_id) {
            asked.push_back({directory, path, tool_id});
            return false;
        },
        [&refused](const std::string& tool_id) { refused.push_back(tool_id); });
    const auto response = server.serve("veltrano-tool://ui/" + WebTool::system + "/assets/index-legacy.js");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "Not found");
    // Stops the test here if the check did not run exactly once, because the next line reads the
    // first entry.
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], (std::vector<std::string>{toolFolder(), toolFolder() + "/assets/index-legacy.js",
                                                  WebTool::system}));
    EXPECT_EQ(refused, std::vector<std::string>{WebTool::system});
}

// On Linux a folder can be opened for reading like a file and then yields nothing, which would
// pass for an empty script with status 200. The server has to tell the two apart.
TEST_F(ShellFixture, AFolderInPlaceOfAListedFileIsNotServedAsAnEmptyPage) {
    const std::filesystem::path script = std::filesystem::path(toolFolder()) / "assets" / "index-legacy.js";
    std::filesystem::remove(script);
    std::filesystem::create_directories(script);
    // The refusal callback is left empty on purpose: the 404 below must come without calling it,
    // since calling an empty std::function throws.
    const ToolContentServer server(
        pages.path(), [](const std::string&, const std::string&, const std::string&) { return true; },
        nullptr);
    EXPECT_EQ(server.serve("veltrano-tool://ui/" + WebTool::system + "/assets/index-legacy.js").status, 404);
}

// Adds edge cases of the name rule: a hyphen right after "assets/", an ending that merely begins
// with ".js", and the empty name.
TEST(ToolPageFiles, AreTheThreeFilesAndSectionScriptsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"index.html", true},
        {"assets/index-legacy.js", true},
        {"assets/polyfills-legacy.js", true},
        {"assets/profile-legacy.js", true},
        {"assets/studio-chat2-legacy.js", true},
        {"assets/-legacy.js", false},
        {"assets/Profile-legacy.js", false},
        {"assets/-profile-legacy.js", false},
        {"assets/profile--x-legacy.js", false},
        {"assets/../index-legacy.js", false},
        {"assets/sub/profile-legacy.js", false},
        {"assets/profile-legacy.json", false},
        {"profile-legacy.js", false},
        {"", false},
    };
    for (const auto& [file, listed] : cases) {
        EXPECT_EQ(isToolPageFile(file), listed) << file;
    }
}

TEST_F(ShellFixture, OtherSchemesAndHostsAreNotOurPages) {
    // The last entry is spelled as a std::string because a braced list in a range-for needs one
    // element type.
    for (const std::string& uri :
         {"file://" + toolFolder() + "/index.html", "https://ui/" + WebTool::system + "/index.html",
          "veltrano-tool://other/" + WebTool::system + "/index.html", std::string("not an address")}) {
        EXPECT_EQ(toolPageTarget(uri, pages.path()), std::nullopt) << uri;
    }
}

// --- The bridge ---------------------------------------------------------------------------------------

/** The script a page gets for one core notification: a page still loading has no callWeb yet. */
std::string delivery(const std::string& base64) {
    // The text goes between single quotes without escaping. That holds only because the bridge
    // lets nothing but the base64 alphabet through, which has neither a quote nor a backslash.
    return "if (typeof callWeb === 'function') callWeb('" + base64 + "')";
}

struct PayloadCase {
    const char* name;
    std::string text;
    bool delivered;
};

// Only the characters are judged, not the length or the padding: the 19 characters of
// "all_letters" are no valid base64 length and still pass. The empty text passes too and calls the
// page with ''. The URL-safe letters "-" and "_" are outside the alphabet and drop the whole text.
const PayloadCase kPayloadCases[] = {
    {"empty", "", true},
    {"base64", "eyJhIjoxfQ==", true},
    {"all_letters", "ABCXYZabcxyz0189+/=", true},
    {"space", "eyJh IjoxfQ==", false},
    {"line_break", "eyJh\nIjoxfQ==", false},
    {"quote", "eyJh'IjoxfQ==", false},
    {"url_safe_minus", "eyJh-IjoxfQ==", false},
    {"url_safe_underscore", "eyJh_IjoxfQ==", false},
    {"script", "');alert(1);('", false},
};

class CorePayload : public ShellFixture, public ::testing::WithParamInterface<PayloadCase> {};

// A core text carries no tool id, so both pages get it, whichever tool they were registered for.
TEST_P(CorePayload, OnlyBase64ReachesEveryRegisteredPage) {
    auto first = std::make_shared<FakePage>();
    auto second = std::make_shared<FakePage>();
    bridge->registerPage(first, WebTool::system);
    bridge->registerPage(second, WebTool::metronome);
    // The result tells that the post found an observer, not that the text was accepted: it is true
    // for the refused payloads as well.
    EXPECT_TRUE(VELTRANO::NotificationCenter::defaultCenter().post("core", GetParam().text));
    // Delivered through the main queue, never inside the core's post.
    EXPECT_TRUE(first->scripts.empty());
    queue->runPending();
    const std::vector<std::string> expected = GetParam().delivered
                                                  ? std::vector<std::string>{delivery(GetParam().text)}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(first->scripts, expected);
    EXPECT_EQ(second->scripts, expected);
}

INSTANTIATE_TEST_SUITE_P(Shell, CorePayload, ::testing::ValuesIn(kPayloadCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The text is 4 * 1024 * 1024 = 4194304 characters long and arrives uncut as a single script, so
// neither the character check nor the delivery may cap or split it.
TEST_F(ShellFixture, AFourMegabytePayloadPasses) {
    auto page = std::make_shared<FakePage>();
    bridge->registerPage(page, WebTool::system);
    const std::string big(4 * 1024 * 1024, 'A');
    VELTRANO::NotificationCenter::defaultCenter().post("core", big);
    queue->runPending();
    ASSERT_EQ(page->scripts.size(), 1U);
    EXPECT_EQ(page->scripts[0], delivery(big));
}

// The posts come from another thread, but the pages are touched only when this thread runs the
// queue. Joining first means all three are queued by then, so the outcome does not depend on
// timing.
TEST_F(ShellFixture, CoreMessagesFromAnotherThreadArriveInOrder) {
    auto page = std::make_shared<FakePage>();
    bridge->registerPage(page, WebTool::system);
    std::thread poster([] {
        for (const char* text : {"QQ==", "Qg==", "Qw=="}) {
            VELTRANO::NotificationCenter::defaultCenter().post("core", text);
        }
    });
    poster.join();
    queue->runPending();
    EXPECT_EQ(page->scripts,
              (std::vector<std::string>{delivery("QQ=="), delivery("Qg=="), delivery("Qw==")}));
}

// Towards the core the text is passed on as it is, base64 or not. The tool id comes from the
// page's registration and not from the message, so a page that was never registered has none and
// its text is dropped.
TEST_F(ShellFixture, PageTextsReachTheCoreOnceUnchangedInPostingOrder) {
    auto system_page = std::make_shared<FakePage>();
    auto metronome_page = std::make_shared<FakePage>();
    auto stranger = std::make_shared<FakePage>();
    bridge->registerPage(system_page, WebTool::system);
    bridge->registerPage(metronome_page, WebTool::metronome);
    bridge->callCore("b25l", system_page.get());
    bridge->callCore("not base64 at all 'ok'", metronome_page.get());
    bridge->callCore("dGhyZWU=", system_page.get());
    bridge->callCore("bG9zdA==", stranger.get());
    // callCore only queues; the core is not entered from within a page's call.
    EXPECT_TRUE(requests.empty());
    queue->runPending();
    EXPECT_EQ(requests, (std::vector<CoreRequest>{{"b25l", WebTool::system},
                                                  {"not base64 at all 'ok'", WebTool::metronome},
                                                  {"dGhyZWU=", WebTool::system}}));
}

// A page has one id at a time: registering it again replaces the id and adds no second entry.
// Closing goes by id, so it removes the page and its twin together and leaves the system tool's
// page registered.
TEST_F(ShellFixture, RegisteringAgainKeepsTheLastIdAndClosingAnIdRemovesAllItsViews) {
    auto page = std::make_shared<FakePage>();
    auto twin = std::make_shared<FakePage>();
    auto other = std::make_shared<FakePage>();
    bridge->registerPage(page, WebTool::metronome);
    bridge->registerPage(page, WebTool::chat);
    bridge->registerPage(twin, WebTool::chat);
    bridge->registerPage(other, WebTool::system);
    EXPECT_EQ(bridge->toolIdOf(page.get()), WebTool::chat);

    EXPECT_TRUE(postShellNotification(ShellNotification::webCommunicationViewWillClose, WebTool::chat));
    // Closing takes effect inside the post, before the queue runs, so the messages sent below find
    // neither page.
    EXPECT_EQ(bridge->toolIdOf(page.get()), std::nullopt);
    EXPECT_EQ(bridge->toolIdOf(twin.get()), std::nullopt);
    bridge->callCore("eA==", page.get());
    bridge->callCore("eQ==", twin.get());
    VELTRANO::NotificationCenter::defaultCenter().post("core", "eg==");
    queue->runPending();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(page->scripts.empty());
    EXPECT_TRUE(twin->scripts.empty());
    EXPECT_EQ(other->scripts, std::vector<std::string>{delivery("eg==")});
}

// The reload is queued like a delivery. The page stays registered across it, and one core text
// afterwards gives exactly one script.
TEST_F(ShellFixture, ReloadReachesEveryRegisteredPageLater) {
    auto page = std::make_shared<FakePage>();
    bridge->registerPage(page, WebTool::system);
    bridge->reloadBrowsers();
    EXPECT_EQ(page->reloads, 0);
    queue->runPending();
    EXPECT_EQ(page->reloads, 1);
    VELTRANO::NotificationCenter::defaultCenter().post("core", "QQ==");
    queue->runPending();
    EXPECT_EQ(page->scripts, std::vector<std::string>{delivery("QQ==")});
}

// The folder to check comes from the id the page was registered with, and the address has to name
// that tool's index.html. The query plays no part: two addresses with different queries lead to
// identical checks.
TEST_F(ShellFixture, ContentValidationTakesTheRegisteredToolsFolderWithoutTheQuery) {
    auto page = std::make_shared<FakePage>();
    EXPECT_FALSE(bridge->validateContent(pageUrl(), page.get()));  // not registered
    // An unregistered page is turned down before the check is asked, as there is no tool to check
    // for.
    EXPECT_TRUE(checks.empty());
    bridge->registerPage(page, WebTool::system);
    EXPECT_TRUE(bridge->validateContent(pageUrl(), page.get()));
    EXPECT_TRUE(bridge->validateContent(pageUrl("?lang=ja&country=KR&platform=linux&uitest=1"), page.get()));
    ASSERT_EQ(checks.size(), 2U);
    EXPECT_EQ(checks[0],
              (std::vector<std::string>{toolFolder(), toolFolder() + "/index.html", WebTool::system}));
    EXPECT_EQ(checks[1], checks[0]);
    // Another tool's folder, another file, another scheme: not this view's page.
    EXPECT_FALSE(bridge->validateContent("veltrano-tool://ui/" + WebTool::chat + "/index.html", page.get()));
    EXPECT_FALSE(bridge->validateContent("veltrano-tool://ui/" + WebTool::system + "/assets/index-legacy.js",
                                         page.get()));
    EXPECT_FALSE(bridge->validateContent("file://" + toolFolder() + "/index.html", page.get()));
    // Still two: the three foreign addresses were refused on their form alone, without a check.
    EXPECT_EQ(checks.size(), 2U);
    content_passes = false;
    EXPECT_FALSE(bridge->validateContent(pageUrl(), page.get()));
}

// --- The page host's policy -----------------------------------------------------------------------------

class HostFixture : public ShellFixture {
protected:
    // Records the addresses offered to the rest of the shell. The observer is added once the base
    // has set up and removed before the base tears down, so posts made while the queue is drained
    // at the end are not recorded.
    void SetUp() override {
        ShellFixture::SetUp();
        m_observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
            "requestUrl",
            [this](const std::string&, const std::string& uri) { requested_urls.push_back(uri); });
    }
    void TearDown() override {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(m_observer);
        ShellFixture::TearDown();
    }

    // Gives back a host already attached to the fixture's page. Attaching is what registers the
    // page with the bridge and loads the address, so both have happened when this returns. The
    // bridge is passed as a weak pointer, so a host does not keep it alive.
    std::unique_ptr<WebPageCoordinator> makeHost(bool zoomable, std::weak_ptr<WebCommunicator> delegate) {
        WebCommunicationViewDescription description;
        description.url = pageUrl();
        description.tool_id = WebTool::system;
        description.is_zoomable = zoomable;
        description.delegate = std::move(delegate);
        description.show_label = [this](const std::string& text) { labels.push_back(text); };
        auto host = std::make_unique<WebPageCoordinator>(std::move(description));
        host->attach(page);
        return host;
    }

    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::vector<std::string> requested_urls;
    std::vector<std::string> labels;

private:
    VELTRANO::NotificationCenter::ObserverId m_observer = 0;
};

// The content is checked again at each navigation, not once per host, so a page accepted before is
// refused as soon as its check fails. The user then sees one label, and the address is not offered
// elsewhere, because it is the host's own.
TEST_F(HostFixture, TheExactPageLoadsOnlyWhileItsContentPasses) {
    auto host = makeHost(false, bridge);
    EXPECT_EQ(page->loads, std::vector<std::string>{pageUrl()});
    EXPECT_EQ(bridge->toolIdOf(page.get()), WebTool::system);
    EXPECT_TRUE(host->decideNavigation(pageUrl()));
    content_passes = false;
    EXPECT_FALSE(host->decideNavigation(pageUrl()));
    EXPECT_EQ(labels.size(), 1U);
    queue->runPending();
    EXPECT_TRUE(requested_urls.empty());
}

// The whole address has to match: another language in the query or an added "#top" already makes
// it foreign. Foreign addresses are cancelled at once and posted as "requestUrl" from the queue,
// in the order they came.
TEST_F(HostFixture, AnyOtherAddressIsCancelledAndOfferedLater) {
    auto host = makeHost(false, bridge);
    const std::vector<std::string> others = {
        pageUrl("?lang=ja&country=JP&platform=linux"), pageUrl() + "#top",
        "veltrano-tool://ui/" + WebTool::chat + "/index.html?lang=en&country=JP&platform=linux",
        "https://example.invalid/", "file:///etc/passwd"};
    for (const std::string& uri : others) {
        EXPECT_FALSE(host->decideNavigation(uri)) << uri;
    }
    EXPECT_TRUE(requested_urls.empty());
    queue->runPending();
    EXPECT_EQ(requested_urls, others);
    // A foreign address is refused by comparison, so the content check is not spent on it.
    EXPECT_TRUE(checks.empty());
}

// Once the bridge is gone the host's weak pointer is empty. Then even its own page is refused, and
// a foreign address, which would otherwise be offered, is dropped quietly.
TEST_F(HostFixture, WithoutTheBridgeEverythingIsCancelledAndNothingOffered) {
    auto host = makeHost(false, bridge);
    bridge.reset();
    EXPECT_FALSE(host->decideNavigation(pageUrl()));
    EXPECT_FALSE(host->decideNavigation("https://example.invalid/"));
    queue->runPending();
    EXPECT_TRUE(requested_urls.empty());
}

// Messages pass only between the commit of the host's own address and the start of the next load.
// Committing about:blank does not open the way again, so of the four texts just the second reaches
// the core.
TEST_F(HostFixture, ScriptMessagesCountOnlyWhileTheCheckedPageIsShown) {
    auto host = makeHost(false, bridge);
    host->scriptText("YmVmb3Jl");  // nothing committed yet
    ASSERT_TRUE(host->decideNavigation(pageUrl()));
    host->loadStarted();
    host->committed(pageUrl());
    host->scriptText("c2hvd24=");
    // A load of something else starts (it could only be ours, but nothing is shown until committed).
    host->loadStarted();
    host->scriptText("bG9hZGluZw==");
    host->committed("about:blank");
    host->scriptText("YmxhbmsK");
    queue->runPending();
    EXPECT_EQ(requests, (std::vector<CoreRequest>{{"c2hvd24=", WebTool::system}}));
}

// Taken as the test program starts (its statics): the process began a little earlier.
const std::chrono::steady_clock::time_point kTestProgramStart = std::chrono::steady_clock::now();

// Follows a full load and reads the log back from disk. The line must name the tool and give the
// process's age in milliseconds at the time the load finished.
TEST_F(HostFixture, AShownPageThatLoadedIsLoggedWithItsToolAndTheProgramsAge) {
    TempFolder folder("veltrano-page-log");
    const std::shared_ptr<VELTRANO::IVTInternalLog> internal_log =
        VELTRANO::IVTInternalLog::getSingletonInstance();
    internal_log->start(folder.path().string());
    auto host = makeHost(false, bridge);
    ASSERT_TRUE(host->decideNavigation(pageUrl()));
    host->loadStarted();
    host->committed(pageUrl());
    // This reading and the one after loadFinished bracket the moment at which the host takes the
    // age.
    const auto elapsed_before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - kTestProgramStart)
                                    .count();
    host->loadFinished();
    const auto elapsed_after = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - kTestProgramStart)
                                   .count();
    // A load that shows no checked page (a failed one ends the same way) is not a page loaded.
    host->loadStarted();
    host->committed("about:blank");
    host->loadFinished();
    // The log is a singleton, so it is ended before its folder is read and before that folder goes
    // away with this test.
    internal_log->end();
    const std::string written = veltrano_test::readFolderBytes(folder.path());
    const std::regex line("web view host: page loaded msAfterStart:([0-9]+) tool:" + WebTool::system);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(written, match, line)) << written;
    // Searches on from the end of the first match, so a second line, as the about:blank load might
    // write, would be found.
    EXPECT_EQ(written.find("page loaded", match.position(0) + match.length(0)), std::string::npos)
        << "one line, for the checked page only: " << written;
    // The age counts from the kernel's start of this process, which came before the test's statics, and
    // the load ended within the window measured around it (a generous bound for a loaded machine).
    const long long age = std::stoll(match[1].str());
    // The process started before the test's statics, so its age can't be less than the time since
    // then. Rounding to whole milliseconds can still shift the two by one, hence the minus 1.
    EXPECT_GE(age, elapsed_before - 1);  // both whole milliseconds
    EXPECT_LE(age, elapsed_after + 60000);
}

// Both hosts get the same notifications. The zoomable one takes "125" as a whole percentage, 1.25,
// and ignores "abc", "12.5" and the empty text without resetting its zoom. The other leaves
// is_zoomable unset and does not react at all.
TEST_F(HostFixture, ZoomFollowsTheNotificationInZoomableHostsOnly) {
    auto zoomable = makeHost(true, bridge);
    auto tool_page = std::make_shared<FakePage>();
    WebCommunicationViewDescription description;
    description.url = "veltrano-tool://ui/" + WebTool::metronome + "/index.html";
    description.tool_id = WebTool::metronome;
    description.delegate = bridge;
    WebPageCoordinator fixed(description);
    fixed.attach(tool_page);
    for (const char* text : {"125", "abc", "12.5", ""}) {
        postShellNotification(ShellNotification::zoomFactorChanged, text);
    }
    // A single entry also shows that attaching set no zoom, as the description named no initial
    // factor, and that the notification acts without the queue.
    EXPECT_EQ(page->zooms, std::vector<double>{1.25});
    EXPECT_TRUE(tool_page->zooms.empty());
}

// Without an address the host neither loads nor registers its page, yet the initial zoom is still
// applied. There is no own address to match either, so even the system tool's page is refused.
TEST_F(HostFixture, AHostWithoutAnAddressLoadsAndRegistersNothing) {
    WebCommunicationViewDescription description;
    description.tool_id = WebTool::system;
    description.initial_zoom_factor = 0.8;
    description.delegate = bridge;
    WebPageCoordinator host(description);
    host.attach(page);
    EXPECT_TRUE(page->loads.empty());
    EXPECT_EQ(page->zooms, std::vector<double>{0.8});
    EXPECT_EQ(bridge->toolIdOf(page.get()), std::nullopt);
    EXPECT_FALSE(host.decideNavigation(pageUrl()));
}

// Being the host's own address is not enough: one outside the page scheme is neither loaded on
// attaching nor allowed as a navigation, although it equals the described one exactly.
TEST_F(HostFixture, AnAddressOfAnotherSchemeIsNeverLoaded) {
    WebCommunicationViewDescription description;
    description.url = "https://example.invalid/index.html";
    description.tool_id = WebTool::system;
    description.delegate = bridge;
    WebPageCoordinator host(description);
    host.attach(page);
    EXPECT_TRUE(page->loads.empty());
    EXPECT_FALSE(host.decideNavigation("https://example.invalid/index.html"));
}

}  // namespace
}  // namespace VELTRANO2
