// veltrano-headless --core as a process: a fresh HOME, the local room service named by the launch
// options, the local member-ID and web services named by the deployment file, which trusts both; commands
// on a pipe, SIGTERM at the end. The test plays the login's browser: it GETs the authorize address and
// hands the redirect to the program. Two such runs, each on its own loopback address with the stand-in
// audio driver, meet in a room through the room service and the rendezvous stand-in.

#include <Base64Codec.h>
#include <ChildProcess.h>
#include <DeploymentParams.h>
#include <FakeSystemLogind.h>
#include <LaunchOptionsFile.h>
#include <MemberIdServiceFixture.h>
#include <RoomServiceProcess.h>
#include <SettingSystem.h>
#include <TempFolder.h>
#include <TestCa.h>
#include <WebServicesProcess.h>
#include <picojson.h>

#include "../loopback/wav_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** One run of the program, its standard input a pipe the test writes commands into. */
class CoreRun {
public:
    CoreRun(const veltrano_test::TempFolder& folder, const std::string& name, std::vector<std::string> args,
            const std::vector<std::string>& environment)
        : m_out(folder.file(name + ".out")), m_err(folder.file(name + ".err")) {
        args.insert(args.begin(), {VELTRANO_HEADLESS_PROGRAM, "--core"});
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                entry.rfind("VELTRANO_DEPLOYMENT_FILE=", 0) != 0) {
                env_text.push_back(entry);
            }
        }
        env_text.insert(env_text.end(), environment.begin(), environment.end());
        // Two runs at once keep apart in shared memory.
        env_text.push_back("VELTRANO_SHM_PREFIX=hc" + std::to_string(::getpid()) + "_" + name + "_");
        std::vector<char*> envp;
        for (std::string& entry : env_text) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        int input[2] = {-1, -1};
        if (::pipe(input) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        m_input = input[1];
    }
    ~CoreRun() {
        if (m_input >= 0) {
            ::close(m_input);
        }
        if (m_pid > 0 && m_status == kRunning) {
            ::kill(m_pid, SIGKILL);
            (void)wait(30s);
        }
    }
    CoreRun(const CoreRun&) = delete;
    CoreRun& operator=(const CoreRun&) = delete;
    CoreRun(CoreRun&&) = delete;
    CoreRun& operator=(CoreRun&&) = delete;

    bool started() const { return m_pid > 0; }
    void send(const std::string& line) const {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void signal(int number) const { ::kill(m_pid, number); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream text(readFile(m_out));
        for (std::string line; std::getline(text, line);) {
            out.push_back(line);
        }
        return out;
    }
    std::string errors() const { return readFile(m_err); }
    /** Waits until a line equal to `line` (or starting with it, with `prefix`) was printed. */
    bool waitForLine(const std::string& line, bool prefix = false, std::chrono::seconds deadline = 120s) {
        return waitFor(
            [&](const std::vector<std::string>& printed) {
                for (const std::string& one : printed) {
                    if (one == line || (prefix && one.rfind(line, 0) == 0)) {
                        return true;
                    }
                }
                return false;
            },
            deadline);
    }
    /** Waits until `sequence` was printed in its order, other lines between. */
    bool waitForSequence(const std::vector<std::string>& sequence, std::chrono::seconds deadline = 120s) {
        return waitFor(
            [&](const std::vector<std::string>& printed) {
                std::size_t next = 0;
                for (const std::string& one : printed) {
                    next += next < sequence.size() && one == sequence[next] ? 1 : 0;
                }
                return next == sequence.size();
            },
            deadline);
    }
    template <typename Done>
    bool waitFor(const Done& done, std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (done(lines())) {
                return true;
            }
            int status = 0;
            if (m_status == kRunning && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (m_status != kRunning) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    /** The exit status, or -1 (a signal, or still running at the deadline). */
    int wait(std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (m_status == kRunning) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return m_status;
    }

private:
    static constexpr int kRunning = -2;
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_status = kRunning;
};

/** The lines among `lines` that are one of `wanted`, in their order. */
std::vector<std::string> only(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        for (const std::string& w : wanted) {
            if (line == w) {
                kept.push_back(line);
            }
        }
    }
    return kept;
}

constexpr const char* kAccountService = "C0595DA3-F028-4E34-9C9D-EAF82588C406";
constexpr const char* kStudioService = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05";
constexpr const char* kConsoleService = "738AB7F6-13A2-4526-9111-00D78BCE733D";
constexpr const char* kRoomEditorService = "53206180-4F08-45BF-AA04-98220F33A30C";
constexpr const char* kLobbyService = "97B4E1E2-7C17-418B-A381-176F204E8DB2";

/** A page command of any service; `value_json` (with its type hint) only for an action that takes one. */
std::string serviceCommand(const char* service, int widget, const std::string& entity, int transaction,
                           int operation, const std::string& value_json, int type_hint) {
    std::string json = std::string(R"({"serviceId": ")") + service + R"(", "widgetId": )" +
                       std::to_string(widget) + R"(, "entityId": )" + picojson::value(entity).serialize() +
                       R"(, "transactionId": )" + std::to_string(transaction) + R"(, "operation": )" +
                       std::to_string(operation);
    if (!value_json.empty()) {
        json += R"(, "typeHint": )" + std::to_string(type_hint) + R"(, "value": )" + value_json;
    }
    return "svc " + VELTRANO::Base64Codec::encode(json + "}");
}

/** The answer to `transaction` among the printed lines, or null. */
picojson::value answerIn(const std::vector<std::string>& lines, int transaction) {
    for (const std::string& line : lines) {
        picojson::value answer;
        if (line.rfind("core {", 0) == 0 && picojson::parse(answer, line.substr(5)).empty() &&
            answer.get("transactionId").is<double>() &&
            static_cast<int>(answer.get("transactionId").get<double>()) == transaction) {
            return answer;
        }
    }
    return picojson::value();
}

int errorCode(const picojson::value& answer) {
    const picojson::value& code = answer.get("error").get("code");
    return code.is<double>() ? static_cast<int>(code.get<double>()) : -1;
}

/** An action of the Account service's widget `widget` as a page sends it: "svc BASE64". */
std::string accountAction(int widget, int transaction, const std::string& value_json = {}) {
    std::string json =
        "{\"serviceId\": \"" + std::string(kAccountService) + "\", \"widgetId\": " + std::to_string(widget) +
        ", \"entityId\": \"\", \"transactionId\": " + std::to_string(transaction) + ", \"operation\": 2";
    if (!value_json.empty()) {
        json += ", \"value\": " + value_json;
    }
    return "svc " + VELTRANO::Base64Codec::encode(json + "}");
}

/** Every file below `folder` and the program's own output, for text that must never be in the clear. */
std::vector<std::pair<std::string, std::string>> writtenTexts(const std::filesystem::path& folder,
                                                              const CoreRun& run) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::filesystem::path& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (std::filesystem::is_regular_file(file)) {
            texts.emplace_back(file.filename().string(), readFile(file));
        }
    }
    texts.emplace_back("stderr", run.errors());
    std::string out;
    for (const std::string& line : run.lines()) {
        out += line + "\n";
    }
    texts.emplace_back("stdout", out);
    return texts;
}

class HeadlessCore : public ::testing::Test {
protected:
    static constexpr const char* kClientSecret = "headless-s3cret";

    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        std::filesystem::create_directories(m_folder.path() / "ca");
        m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
        m_service = std::make_unique<veltrano::test::RoomServiceProcess>(
            m_ca->issue("localhost", {"127.0.0.1"}), roomServiceArgs());
        m_service->setControlTrust(m_ca->certPath());
        m_web = std::make_unique<veltrano::test::WebServicesProcess>(m_ca->issue("localhost", {"127.0.0.1"}),
                                                                     m_ca->certPath());
        writeDeployment({});
        // The room service learns each access token the member-ID service issues, before the program sees it.
        picojson::object room;
        room["base"] = picojson::value("https://" + m_service->host());
        room["control_key"] = picojson::value(m_service->controlKey());
        room["ca"] = picojson::value(m_ca->certPath());
        m_web->control("member-id/room-service", picojson::value(room).serialize());
        m_web->control("member-id/next-user", R"({"user_id": "user-1", "new_user": false})");
        m_settings = settingsBelow("home");
        ASSERT_FALSE(m_settings.empty());
    }

    /** More options of the room service, the test CA made. */
    virtual std::vector<std::string> roomServiceArgs() { return {}; }

    /** A fresh HOME below the test folder: the settings folder is the default one below it (made here with
     *  the launch options naming the room service); empty when the options could not be written. */
    std::filesystem::path settingsBelow(const std::string& home) const {
        const std::filesystem::path settings = m_folder.path() / home / ".config" / "Holzva" / "VELTRANO";
        std::filesystem::create_directories(settings);
        return veltrano_test::writeLaunchOptions(settings,
                                                 {{"appSyncHostName", std::string(m_service->host())}})
                   ? settings
                   : std::filesystem::path();
    }

    /** The deployment file: the test CA, the test client of the production environment, the member-ID
     * and web services as the default base, and `extra` members. The test's own browser trusts it too. */
    void writeDeployment(const picojson::object& extra) {
        picojson::object deployment = extra;
        deployment["trusted_CAs"] = picojson::value(m_ca->certPath());
        deployment["api_client_id_prod"] = picojson::value(std::string(veltrano_test::kClientId));
        deployment["api_client_secret_prod"] = picojson::value(std::string(kClientSecret));
        deployment["web_api_default_base_uri"] = picojson::value(m_web->apiBase());
        const std::string path = m_folder.file("deployment.json");
        std::ofstream(path, std::ios::trunc) << picojson::value(deployment).serialize() << "\n";
        qlconstparam::setDeploymentFile(path);
        m_web->control("member-id/deployment", "{\"path\":" + picojson::value(path).serialize() + "}");
    }

    std::unique_ptr<CoreRun> start(const std::string& name, std::vector<std::string> args = {},
                                   const std::string& home = "home") {
        return std::make_unique<CoreRun>(
            m_folder, name, std::move(args),
            std::vector<std::string>{"HOME=" + (m_folder.path() / home).string(),
                                     "VELTRANO_DEPLOYMENT_FILE=" + m_folder.file("deployment.json")});
    }

    /**
     * Signs `run` in as the browser would: the login page address from the program, GET, the redirect's
     * "Location" back to the program. The redirect's items go to *redirect; nothing of it is printed.
     */
    void logIn(CoreRun& run, veltrano_test::LoginItems* redirect) {
        const std::string file = m_folder.file("login-uri-" + std::to_string(++m_logins));
        // The login page first has the user choose the country, whose member-ID service signs in.
        run.send(accountAction(3, 1, "\"JP\""));
        run.send("login-uri " + file);
        ASSERT_TRUE(run.waitForLine("login-uri written")) << run.errors();
        std::string authorize = readFile(file);
        authorize.erase(authorize.find_last_not_of('\n') + 1);
        ASSERT_EQ(authorize.rfind(m_web->apiBase() + "/auth/oauth2/authorize?state=", 0), 0U);
        const std::string location = veltrano_test::browse(authorize);
        ASSERT_EQ(location.rfind("veltrano2:login?", 0), 0U);
        *redirect = veltrano_test::queryOf(location);
        ASSERT_EQ(redirect->count("code"), 1U);
        run.send("uri " + location);
        ASSERT_TRUE(run.waitForLine("login loggedIn")) << run.errors();
    }

    /** A member-ID service count ("code", "refresh", "introspection", "logout"). */
    int memberIdCount(const std::string& name) const {
        picojson::value stats;
        EXPECT_EQ(picojson::parse(stats, m_web->control("member-id/stats")), "");
        return static_cast<int>(stats.get("counts").get(name).get<double>());
    }

    /** Whether `secret` is in no settings or log file and in none of the program's output. */
    void expectNowhere(const std::string& secret, const CoreRun& run, const char* what) const {
        ASSERT_GE(secret.size(), 8U) << what;
        for (const auto& [name, text] : writtenTexts(m_settings, run)) {
            EXPECT_EQ(text.find(secret), std::string::npos) << what << " in " << name;
        }
    }

    veltrano_test::TempFolder m_folder{"veltrano-headless-core"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    std::unique_ptr<veltrano::test::RoomServiceProcess> m_service;
    std::unique_ptr<veltrano::test::WebServicesProcess> m_web;
    std::filesystem::path m_settings;
    int m_logins = 0;
};

TEST_F(HeadlessCore, StartsAndShutsDownInOrderThenASecondRunKeepsTheSettings) {
    {
        auto run = start("first");
        ASSERT_TRUE(run->started());
        ASSERT_TRUE(run->waitForLine("started")) << run->errors();
        // No settings yet: the identity system starts logged out.
        ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
        run->send("svc e30=");
        run->send("login-uri");
        ASSERT_TRUE(run->waitForLine("error login-uri needs a file")) << run->errors();
        run->signal(SIGTERM);
        ASSERT_EQ(run->wait(120s), 0) << run->errors();
        const std::vector<std::string> lines = run->lines();
        EXPECT_EQ(only(lines, {"phase 1", "engine", "phase 2", "quit"}),
                  (std::vector<std::string>{"phase 1", "engine", "phase 2", "quit"}));
        // The unreadable page command was answered with badParsing and default ids.
        bool bad_parsing = false;
        for (const std::string& line : lines) {
            bad_parsing = bad_parsing || (line.rfind("core {\"serviceId\": \"\",\"widgetId\": -1,", 0) == 0 &&
                                          line.find("\"code\": 2,") != std::string::npos);
        }
        EXPECT_TRUE(bad_parsing);
    }
    const std::string log = readFile(m_settings / "_log" / "VTInternalLog0");
    EXPECT_NE(log.find("Initialized appVersion:2.3.1"), std::string::npos) << log;
    EXPECT_NE(log.find("platform:linux"), std::string::npos) << log;
    for (const char* file :
         {"id.json", "preferences.json", "audio.json", "version.json", "tool_window.json"}) {
        EXPECT_TRUE(std::filesystem::exists(m_settings / file)) << file;
    }

    // A main-out volume the engine would not choose: the second run pushes it into the engine and pulls
    // it back out at the end, so it is only still there when the run restored it.
    const double kept = 54.0 / 216.0;
    {
        VELTRANO::SettingSystem preferences((m_settings / "preferences.json").string(), {}, false);
        ASSERT_TRUE(preferences.load());
        preferences.nominate("mainOutVolume", kept);
        preferences.commit();
        ASSERT_TRUE(preferences.save());
    }
    {
        auto run = start("second");
        ASSERT_TRUE(run->waitForLine("started")) << run->errors();
        run->signal(SIGTERM);
        ASSERT_EQ(run->wait(120s), 0) << run->errors();
    }
    VELTRANO::SettingSystem preferences((m_settings / "preferences.json").string(), {}, false);
    ASSERT_TRUE(preferences.load());
    EXPECT_EQ(preferences.currentValue("mainOutVolume"), VELTRANO::SettingValue{kept});
}

/** The api listener's GETs of the own profile's downloads, in the order received. */
std::vector<std::string> profileDownloads(veltrano::test::WebServicesProcess& web) {
    static const std::vector<std::string> kPaths = {"/system/catalog/avatar/preset",
                                                    "/system/catalog/avatar/special",
                                                    "/system/catalog/genres",
                                                    "/system/catalog/products",
                                                    "/system/catalog/parts",
                                                    "/users/me/profile",
                                                    "/activities"};
    picojson::value answer;
    EXPECT_EQ(picojson::parse(answer, web.control("requests")), "");
    std::vector<std::string> gets;
    for (const picojson::value& request : answer.get("requests").get<picojson::array>()) {
        const std::string path = request.get("path").to_str();
        if (request.get("method").to_str() == "GET" &&
            std::find(kPaths.begin(), kPaths.end(), path) != kPaths.end()) {
            const std::string query = request.get("query").to_str();
            gets.push_back(query.empty() ? path : path + "?" + query);
        }
    }
    return gets;
}

/** Asks for the engine's widget until it prints `expected` (or the deadline passes). */
bool waitForWidget(CoreRun& run, const std::string& address, const std::string& expected) {
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < until) {
        run.send("widget " + address);
        if (run.waitForLine("widget " + address + " " + expected, false, 2s)) {
            return true;
        }
    }
    return false;
}

TEST_F(HeadlessCore, TheLoginDownloadsTheOwnProfileAndTheEngineShowsItsLinkedNickname) {
    const auto stateAsksToEditProfile = [this] {
        VELTRANO::SettingSystem state((m_settings / "state.json").string(), {}, false);
        return state.load() && state.currentValue("shouldEditProfile") == VELTRANO::SettingValue{true};
    };
    m_web->control("member-id/next-user", R"({"user_id": "user-7", "new_user": false})");
    // A short profile tick, so that the changed profile below arrives without waiting out the minute.
    writeDeployment({{"web_profile_tick_seconds", picojson::value(std::string("15"))}});
    veltrano_test::LoginItems redirect;
    {
        auto run = start("profile");
        ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
        m_web->control("clear");
        logIn(*run, &redirect);
        // The stand-in's profile links the nickname: the engine shows it and does not let it be edited.
        ASSERT_TRUE(waitForWidget(*run, "0 2", "disabled Linked Lark")) << run->errors();
        const std::vector<std::string> burst = {"/system/catalog/avatar/preset",
                                                "/system/catalog/avatar/special",
                                                "/system/catalog/genres",
                                                "/system/catalog/products",
                                                "/system/catalog/parts",
                                                "/users/me/profile",
                                                "/users/me/profile",
                                                "/activities?actionType=connectUser"};
        // The login's downloads in their order; the web client's own profile refresh may come before
        // them, and its next tick after them.
        const auto fromCatalog = [&] {
            std::vector<std::string> gets = profileDownloads(*m_web);
            const auto first = std::find(gets.begin(), gets.end(), burst.front());
            const auto count = std::min<std::ptrdiff_t>(gets.end() - first, std::ssize(burst));
            return std::vector<std::string>(first, first + count);
        };
        ASSERT_TRUE(run->waitFor(
            [&](const std::vector<std::string>&) { return fromCatalog().size() >= burst.size(); }, 120s));
        EXPECT_EQ(fromCatalog(), burst);

        // The next profile has no nickname and a higher version; the web client's tick asks for it.
        std::string body =
            readFile(std::filesystem::path(VELTRANO_TEST_DATA_DIR) / "people" / "profile.json");
        body.replace(body.find("\"Linked Lark\""), 13, "\"\"");
        body.replace(body.find("\"version\": 2"), 12, "\"version\": 3");
        body.replace(body.find("\"linkNickname\": true"), 20, "\"linkNickname\": false");
        picojson::object answer;
        answer["path"] = picojson::value("users/me/profile");
        answer["body"] = picojson::value(body);
        m_web->control("answer", picojson::value(answer).serialize());
        ASSERT_TRUE(waitForWidget(*run, "0 2", "enabled ")) << run->errors();
        // The empty nickname leaves the prompt to edit the profile in the user's state store. The store is
        // written from the main queue after the widgets are announced, so the test waits for it before
        // it ends the program.
        ASSERT_TRUE(
            run->waitFor([&](const std::vector<std::string>&) { return stateAsksToEditProfile(); }, 120s))
            << run->errors();
        run->signal(SIGTERM);
        ASSERT_EQ(run->wait(120s), 0) << run->errors();
    }
    // The flag outlives the program.
    EXPECT_TRUE(stateAsksToEditProfile());
}

/** Whether a printed notification of `service`'s widget (any transaction) carries `value`. */
bool notified(const std::vector<std::string>& lines, const char* service, int widget,
              const picojson::value& value) {
    for (const std::string& line : lines) {
        picojson::value one;
        if (line.rfind("core {", 0) == 0 && picojson::parse(one, line.substr(5)).empty() &&
            one.get("serviceId").to_str() == service && one.get("widgetId").is<double>() &&
            static_cast<int>(one.get("widgetId").get<double>()) == widget && one.get("value") == value) {
            return true;
        }
    }
    return false;
}

TEST_F(HeadlessCore, ASavedNicknameReachesTheEngineAndTheSocialLinkReturnsThroughTheUriCommand) {
    constexpr const char* kProfileService = "DACA6771-F9B1-45A1-8251-747EBE10E6B6";
    constexpr const char* kProfileEditorService = "B245D9A1-D161-4B49-A508-60ADB768D795";
    constexpr const char* kNavigationService = "B658ACA5-8B4A-4532-8B68-838ABF0CB461";
    constexpr int kLinkedTwitter = 16;
    m_web->control("member-id/next-user", R"({"user_id": "user-7", "new_user": false})");
    auto run = start("social-link");
    ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
    // The person's account starts unlinked at the web service.
    m_web->control("profile", R"({"profileLinked": {}})");
    veltrano_test::LoginItems redirect;
    logIn(*run, &redirect);
    ASSERT_TRUE(run->waitFor(
        [&](const std::vector<std::string>& lines) {
            return notified(lines, kProfileService, kLinkedTwitter, picojson::value(false));
        },
        120s))
        << run->errors();

    // A saved nickname comes back with the profile the upload makes the core download: the engine shows it.
    run->send(serviceCommand(kProfileEditorService, 8, "", 50, 2,
                             picojson::value(R"({"nickname":"Lark Two"})").serialize(), 4));
    ASSERT_TRUE(waitForWidget(*run, "0 2", "enabled Lark Two")) << run->errors();

    // "Link": the web service's address for the return command, opened outside through the navigator.
    run->send(serviceCommand(kProfileEditorService, 10, "", 51, 2, "true", 1));
    std::string opened;
    ASSERT_TRUE(run->waitFor(
        [&](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) {
                picojson::value one;
                if (line.rfind("core {", 0) == 0 && picojson::parse(one, line.substr(5)).empty() &&
                    one.get("serviceId").to_str() == kNavigationService && one.get("widgetId").is<double>() &&
                    static_cast<int>(one.get("widgetId").get<double>()) == 12) {
                    opened = one.get("entityId").to_str();
                }
            }
            return !opened.empty();
        },
        120s))
        << run->errors();
    EXPECT_EQ(errorCode(answerIn(run->lines(), 51)), 0);
    EXPECT_EQ(opened.rfind(m_web->apiBase() + "/twitter/authorize?callbackURL=veltrano2:twitterLinked", 0),
              0U)
        << opened;
    // The person authorises at the network (the browser's GET), which sends them back with the command.
    std::string body;
    ASSERT_EQ(qlt_http_get(opened, {}, body, nullptr, 5000), 0) << body;
    run->send("uri veltrano2:twitterLinked");
    ASSERT_TRUE(run->waitForLine("uri twitterLinked")) << run->errors();
    ASSERT_TRUE(run->waitFor(
        [&](const std::vector<std::string>& lines) {
            return notified(lines, kProfileService, kLinkedTwitter, picojson::value(true));
        },
        120s))
        << run->errors();

    // "Unlink": the web service forgets the account and the profile comes back without it.
    const std::size_t before = run->lines().size();
    run->send(serviceCommand(kProfileEditorService, 11, "", 52, 2, "true", 1));
    ASSERT_TRUE(run->waitFor(
        [&](const std::vector<std::string>& lines) {
            const std::vector<std::string> later(
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end());
            return notified(later, kProfileService, kLinkedTwitter, picojson::value(false));
        },
        120s))
        << run->errors();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();
}

TEST_F(HeadlessCore, ABrowserLoginReachesTheRoomsARestartSignsInAgainAndAccountWidgetOneSignsOut) {
    m_web->control("member-id/next-user", R"({"user_id": "user-7", "new_user": true})");
    veltrano_test::LoginItems redirect;
    {
        auto run = start("login");
        ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
        logIn(*run, &redirect);
        ASSERT_TRUE(run->waitForLine("room client prepared")) << run->errors();
        // The room client reached the service named by the launch options with the login's own token
        // (a JWT of three parts), which the room service knows from the member-ID service.
        picojson::value connections;
        ASSERT_EQ(picojson::parse(connections, m_service->control("realtimeConnections", "{}")), "");
        const picojson::array& open = connections.get("connections").get<picojson::array>();
        ASSERT_EQ(open.size(), 1U);
        EXPECT_TRUE(open[0].get("authorized").evaluate_as_boolean());
        const std::string token = open[0].get("token").to_str();
        EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
        const picojson::array& subscriptions = open[0].get("subscriptions").get<picojson::array>();
        ASSERT_FALSE(subscriptions.empty());
        EXPECT_EQ(subscriptions[0].get("clientId").to_str().size(), 64U);  // the account's client id
        // A redirect is taken once: a second one is refused while signed in.
        run->send("uri veltrano2:login?state=x&code=y&new_user=false");
        ASSERT_TRUE(run->waitForLine("uri ")) << run->errors();
        run->signal(SIGTERM);
        ASSERT_EQ(run->wait(120s), 0) << run->errors();
        const std::string log = readFile(m_settings / "_log" / "VTInternalLog0");
        EXPECT_NE(log.find("call setSessionObj() isRefresh:0 refreshFailed:0"), std::string::npos);
        expectNowhere(token, *run, "the access token");
        expectNowhere(redirect["code"], *run, "the code");
        expectNowhere(redirect["state"], *run, "the state");
        expectNowhere(kClientSecret, *run, "the client secret");
    }
    EXPECT_EQ(memberIdCount("code"), 1);

    // The next run signs in with the stored tokens, checked by introspection, without a browser.
    const int introspections = memberIdCount("introspection");
    auto run = start("again");
    ASSERT_TRUE(run->waitForSequence({"started", "login loggedIn", "room client prepared"})) << run->errors();
    EXPECT_GT(memberIdCount("introspection"), introspections);
    EXPECT_EQ(memberIdCount("code"), 1);
    // Account widget 1 signs out: the core restarts without quitting, logged out.
    run->send(accountAction(1, 3));
    ASSERT_TRUE(run->waitForSequence({"started", "login loggedIn", "restart", "started", "login loggedOut"}))
        << run->errors();
    EXPECT_EQ(memberIdCount("logout"), 1);
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();
    EXPECT_EQ(only(run->lines(), {"started", "restart", "phase 1", "engine", "phase 2", "quit"}),
              (std::vector<std::string>{"started", "restart", "phase 1", "engine", "phase 2", "started",
                                        "phase 1", "engine", "phase 2", "quit"}));

    // The logout emptied the stored tokens: a further run stays logged out and asks the service nothing.
    const int asked = memberIdCount("introspection") + memberIdCount("refresh");
    auto last = start("after-logout");
    ASSERT_TRUE(last->waitForSequence({"started", "login loggedOut"})) << last->errors();
    last->signal(SIGTERM);
    ASSERT_EQ(last->wait(120s), 0) << last->errors();
    EXPECT_EQ(memberIdCount("introspection") + memberIdCount("refresh"), asked);
}

TEST_F(HeadlessCore, QuittingWhileTheServiceHoldsTheCodeExchangeEndsCleanly) {
    auto run = start("held");
    ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
    const std::string file = m_folder.file("login-uri-held");
    run->send(accountAction(3, 1, "\"JP\""));
    run->send("login-uri " + file);
    ASSERT_TRUE(run->waitForLine("login-uri written")) << run->errors();
    std::string authorize = readFile(file);
    authorize.erase(authorize.find_last_not_of('\n') + 1);
    const std::string location = veltrano_test::browse(authorize);
    m_web->control("member-id/delay", R"({"endpoint": "token", "delay_s": 1})");
    run->send("uri " + location);
    // The shut-down starts while the service holds the exchange: whether its answer still reaches the
    // account or comes after the account was finalised, the program ends cleanly.
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         memberIdCount("code") == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(memberIdCount("code"), 1);
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();
    m_web->control("member-id/delay", R"({"endpoint": "token", "delay_s": 0})");
    EXPECT_EQ(run->lines().back(), "quit");
    expectNowhere(veltrano_test::queryOf(location)["code"], *run, "the code");
}

/** The core with the local analytics collector named by the deployment file, its write key set. */
class HeadlessCoreUsageEvents : public HeadlessCore {
protected:
    static constexpr const char* kWriteKey = "collector-write-key-4e1d";

    void SetUp() override {
        HeadlessCore::SetUp();
        m_web->control("collector/clear");
        m_web->control("collector/key", std::string("{\"key\": \"") + kWriteKey + "\"}");
        picojson::object collector;
        collector["evtlog_collector_base"] = picojson::value(m_web->collectorBase());
        collector["desktop_evtlog_api_key_prod"] = picojson::value(std::string(kWriteKey));
        writeDeployment(collector);
    }

    /** The bodies the collector accepted, parsed; the paths they came to in *paths, when given. */
    std::vector<picojson::object> accepted(std::vector<std::string>* paths) const {
        picojson::value answer;
        EXPECT_EQ(picojson::parse(answer, m_web->control("collector/events")), "");
        std::vector<picojson::object> bodies;
        for (const picojson::value& entry : answer.get("events").get<picojson::array>()) {
            if (entry.get("outcome").to_str() != "200") {
                continue;
            }
            picojson::value body;
            if (picojson::parse(body, base64Decode(entry.get("body").to_str())).empty() &&
                body.is<picojson::object>()) {
                bodies.push_back(body.get<picojson::object>());
                if (paths != nullptr) {
                    paths->push_back(entry.get("path").to_str());
                }
            }
        }
        return bodies;
    }

    static std::string base64Decode(const std::string& text) {
        static const std::string kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (const char c : text) {
            const std::size_t at = kAlphabet.find(c);
            if (at == std::string::npos) {
                continue;
            }
            bits = (bits << 6U) | static_cast<unsigned>(at);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out.push_back(static_cast<char>((bits >> static_cast<unsigned>(count)) & 0xFFU));
            }
        }
        return out;
    }
};

TEST_F(HeadlessCoreUsageEvents, QuittingSendsQuitWithTheCommonFieldsAndTheKeyIsInNoLogLine) {
    auto run = start("usage");
    ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
    veltrano_test::LoginItems redirect;
    logIn(*run, &redirect);
    // A join link reaches the core's reception and is answered with its path.
    run->send("uri veltrano2:am9pbmdyb3VwP3Jvb21faWQ9cjE=");  // joingroup?room_id=r1
    ASSERT_TRUE(run->waitForLine("uri joingroup")) << run->errors();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();

    std::vector<std::string> paths;
    const std::vector<picojson::object> bodies = accepted(&paths);
    const picojson::object* quit = nullptr;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto name = bodies[i].find("event_name");
        if (name != bodies[i].end() && name->second.to_str() == "quit") {
            EXPECT_EQ(quit, nullptr) << "a second quit";
            quit = &bodies[i];
            EXPECT_EQ(paths[i], "/postback/v3/event/veltrano_source/veltrano_app_prod");
        }
    }
    ASSERT_NE(quit, nullptr) << m_web->control("collector/events");
    EXPECT_EQ(quit->at("category").to_str(), "user_operation");
    EXPECT_EQ(quit->at("user_id").to_str(), "user-1");
    EXPECT_EQ(quit->at("platform").to_str(), "linux");
    EXPECT_EQ(quit->at("app_version").to_str(), "2.3.1");
    EXPECT_EQ(quit->count("os_version"), 1U);
    EXPECT_EQ(quit->count("device_id"), 1U);
    EXPECT_EQ(quit->count("hashed_log_id"), 1U);

    // The key travels only in its header line: no log or output of the program shows it.
    for (const std::filesystem::path& file : std::filesystem::recursive_directory_iterator(m_settings)) {
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(readFile(file).find(kWriteKey), std::string::npos) << file;
        }
    }
    EXPECT_EQ(run->errors().find(kWriteKey), std::string::npos);
    for (const std::string& line : run->lines()) {
        EXPECT_EQ(line.find(kWriteKey), std::string::npos) << line;
    }
}

// A new user's first browser login is a sign-up: the collector receives it once, for that user.
TEST_F(HeadlessCoreUsageEvents, ANewUsersBrowserLoginSendsOneSignUp) {
    m_web->control("member-id/next-user", R"({"user_id": "user-9", "new_user": true})");
    auto run = start("signup");
    ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
    veltrano_test::LoginItems redirect;
    ASSERT_NO_FATAL_FAILURE(logIn(*run, &redirect));
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();

    std::vector<std::string> paths;
    int sign_ups = 0;
    for (const picojson::object& body : accepted(&paths)) {
        const auto name = body.find("event_name");
        if (name != body.end() && name->second.to_str() == "sign_up") {
            ++sign_ups;
            EXPECT_EQ(body.at("user_id").to_str(), "user-9");
        }
    }
    EXPECT_EQ(sign_ups, 1) << m_web->control("collector/events");
}

/** The core signed in against the local web services: the News service serves what it downloaded. */
class HeadlessCoreNews : public HeadlessCore {
protected:
    /** A News service value command as the page sends it. */
    static std::string newsValue(int widget_id, int transaction_id) {
        const std::string json = R"({"serviceId": "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D", "widgetId": )" +
                                 std::to_string(widget_id) + R"(, "entityId": "", "transactionId": )" +
                                 std::to_string(transaction_id) + R"(, "operation": 0})";
        return "svc " + VELTRANO::Base64Codec::encode(json);
    }

    /** The answer the program printed for transaction `transaction_id` ("core {...}"), or null. */
    static picojson::value printedAnswer(const CoreRun& run, int transaction_id) {
        return answerIn(run.lines(), transaction_id);
    }

    /** The ids and titles of the "items" of a News value's JSON text, in order. */
    static std::vector<std::string> itemsOf(const picojson::value& answer) {
        std::vector<std::string> items;
        picojson::value record;
        if (!answer.get("value").is<std::string>() ||
            !picojson::parse(record, answer.get("value").get<std::string>()).empty() ||
            !record.get("items").is<picojson::array>()) {
            return items;
        }
        for (const picojson::value& item : record.get("items").get<picojson::array>()) {
            const picojson::value& title = item.get("title").get("dictionary");
            items.push_back(item.get("id").to_str() + " " +
                            (title.contains("en") ? title.get("en") : title.get("ja")).to_str());
        }
        return items;
    }

    /** The information downloads the web service received, in order (the login's own requests left out). */
    std::vector<std::string> informationRequests() const {
        std::vector<std::string> paths;
        for (const auto& request : m_web->requests()) {
            for (const char* prefix : {"/promotions", "/news", "/ads"}) {
                if (request.path.rfind(prefix, 0) == 0) {
                    paths.push_back(request.method + " " + request.path);
                    break;
                }
            }
        }
        return paths;
    }
};

TEST_F(HeadlessCoreNews, TheLoginDownloadsThePromotionsNewsAndAdsAndTheServiceAnswersForThem) {
    auto run = start("news");
    ASSERT_TRUE(run->waitForLine("login loggedOut")) << run->errors();
    veltrano_test::LoginItems redirect;
    ASSERT_NO_FATAL_FAILURE(logIn(*run, &redirect));
    ASSERT_TRUE(run->waitForLine("room client prepared")) << run->errors();
    const std::vector<std::string> expected{"GET /promotions", "GET /promotions/me/registered", "GET /news",
                                            "GET /ads"};
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (informationRequests().size() < expected.size() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    std::vector<std::string> downloads = informationRequests();
    downloads.resize(std::min(downloads.size(), expected.size()));
    EXPECT_EQ(downloads, expected);
    // The News service answers widget 2 from what the news provider holds: once the download is stored,
    // the account's news (JP), the ended and the upcoming ones left out, in the order the page lists them.
    const std::vector<std::string> shown{"n-both For everyone", "n-jp JP only"};
    std::vector<std::string> items;
    const auto stored_until = std::chrono::steady_clock::now() + 60s;
    for (int transaction_id = 41; items != shown && std::chrono::steady_clock::now() < stored_until;
         ++transaction_id) {
        run->send(newsValue(2, transaction_id));
        ASSERT_TRUE(
            run->waitForLine("core {\"serviceId\": \"2A8494CD-3DA0-43D5-A6CD-48AAF486A78D\",\"widgetId\": 2,"
                             "\"entityId\": \"\",\"transactionId\": " +
                                 std::to_string(transaction_id) + ",\"error\": {\"code\": 0,",
                             true))
            << run->errors();
        items = itemsOf(printedAnswer(*run, transaction_id));
        if (items != shown) {
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_EQ(items, shown);
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(120s), 0) << run->errors();
}

TEST(HeadlessProgramFile, HoldsNoneOfTheDeploymentValues) {
    // Every deployment value comes from the deployment file: none of the sample's is in the program.
    const std::string program = readFile(VELTRANO_HEADLESS_PROGRAM);
    ASSERT_GT(program.size(), 1000U);
    picojson::value sample;
    ASSERT_EQ(picojson::parse(sample, readFile(VELTRANO_TEST_DATA_DIR "/deployment/sample_deployment.json")),
              "");
    ASSERT_FALSE(sample.get<picojson::object>().empty());
    for (const auto& [name, value] : sample.get<picojson::object>()) {
        // A value of a few characters ("a5") is found in any program by chance.
        if (value.to_str().size() >= 8) {
            EXPECT_EQ(program.find(value.to_str()), std::string::npos) << name;
        }
    }
}

}  // namespace

namespace {

/** A Studio service command: operation 0 reads, 2 acts. */
std::string studioCommand(int widget, int transaction, int operation) {
    return serviceCommand(kStudioService, widget, "", transaction, operation, {}, 0);
}

}  // namespace

// The page's road into a locked room as far as the core goes: refused without a nominee, then the page
// gives the reception the password, the studio takes the nominated room with it into the engine's password
// widget and presses the enter button; the page reads the room back. The widget read-out shows the
// password only as its mask, and the password is in none of the program's output (the core's notifications
// of the reception's password and of the entry history among it) nor in its files.
TEST_F(HeadlessCore, ANominatedLockedRoomIsEnteredThroughTheStudioServiceWithItsPasswordNeverShown) {
    const std::string password = "jam-door-4471";
    m_service->control("addRoom", R"({"roomId":"studio-room","name":"Jam","ownerUserId":"user-9",)"
                                  R"("maxMemberCount":4,"password":)" +
                                      picojson::value(password).serialize() + "}");
    auto run = start("studio");
    ASSERT_TRUE(run->started());
    veltrano_test::LoginItems redirect;
    ASSERT_NO_FATAL_FAILURE(logIn(*run, &redirect));
    ASSERT_TRUE(run->waitForLine("room client prepared")) << run->errors();

    // Entering without a nominee is refused.
    run->send(studioCommand(1, 51, 2));
    ASSERT_TRUE(run->waitFor(
        [](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) {
                if (line.find("\"transactionId\": 51") != std::string::npos &&
                    line.find("Failed to enter.") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        60s))
        << run->errors();

    run->send("nominate studio-room");
    ASSERT_TRUE(run->waitForLine("nominated studio-room")) << run->errors();
    // The page's password field, as typed: the Lobby service's widget 14.
    run->send(serviceCommand(kLobbyService, 14, "", 52, 2, picojson::value(password).serialize(), 4));
    ASSERT_TRUE(run->waitFor(
        [](const std::vector<std::string>& lines) {
            const picojson::value answer = answerIn(lines, 52);
            return answer.is<picojson::object>() && errorCode(answer) == 0;
        },
        60s))
        << run->errors();
    run->send(studioCommand(1, 53, 2));
    ASSERT_TRUE(run->waitFor(
        [](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) {
                if (line.find("\"transactionId\": 53,\"error\": {\"code\": 0") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        60s))
        << run->errors();
    // The room service let the user in: the password reached it.
    ASSERT_TRUE(run->waitFor(
        [&](const std::vector<std::string>&) {
            picojson::value answer;
            if (!picojson::parse(answer, m_service->control("room", R"({"roomId":"studio-room"})")).empty() ||
                !answer.get("room").is<picojson::object>() ||
                !answer.get("room").get("members").is<picojson::array>()) {
                return false;
            }
            const picojson::array& members = answer.get("room").get("members").get<picojson::array>();
            return std::any_of(members.begin(), members.end(), [](const picojson::value& member) {
                return member.get("userId").to_str() == "user-1";
            });
        },
        60s))
        << run->errors();
    // The engine's password widget holds it; the read-out shows the mask.
    run->send("widget 0 22");
    ASSERT_TRUE(run->waitForLine("widget 0 22 ", true, 60s)) << run->errors();
    for (const std::string& line : run->lines()) {
        if (line.rfind("widget 0 22 ", 0) == 0) {
            // Not the line itself in the message: it may hold the password.
            EXPECT_TRUE(line == "widget 0 22 enabled ********" || line == "widget 0 22 disabled ********")
                << "the read-out is no mask";
        }
    }
    // The page reads the room it is in.
    run->send(studioCommand(3, 54, 0));
    ASSERT_TRUE(run->waitFor(
        [](const std::vector<std::string>& lines) {
            for (const std::string& line : lines) {
                if (line.find("\"transactionId\": 54") != std::string::npos &&
                    line.find("studio-room") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        60s))
        << run->errors();
    run->send("quit");
    EXPECT_TRUE(run->waitForLine("quit", false, 60s)) << run->errors();
    expectNowhere(password, *run, "the room's password");
}

namespace {

/** The operation names of the room service's journal, in arrival order. */
std::vector<std::string> roomOperations(const veltrano::test::RoomServiceProcess& service) {
    std::vector<std::string> names;
    picojson::value journal;
    if (!picojson::parse(journal, service.control("requests", "{}")).empty() ||
        !journal.get("requests").is<picojson::array>()) {
        return names;
    }
    for (const picojson::value& request : journal.get("requests").get<picojson::array>()) {
        if (request.get("operationName").is<std::string>()) {
            names.push_back(request.get("operationName").get<std::string>());
        }
    }
    return names;
}

/** Polls `done` every 20 ms until it holds or `deadline` passes. */
template <typename Done>
bool waitUntilTrue(const Done& done, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Sleep that leaves the room cleanly, end to end: in a session, logind's PrepareForSleep(true) makes the
// engine leave, and the room service has LeaveRoom by the time the inhibitor is gone from logind's list;
// after the wake the inhibitor is listed again.
TEST_F(HeadlessCore, BeforeSleepTheRoomIsLeftWhileTheInhibitorHoldsAndAWakeTakesItAgain) {
    if (!veltrano::test::FakeSystemLogind::isAvailable()) {
        GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup)";
    }
    veltrano::test::FakeSystemLogind logind(m_folder.file("system_bus"));
    ASSERT_TRUE(waitUntilTrue([&] { return logind.inhibitors() == 0; }, 30s))
        << "the fake logind did not answer";
    m_service->control("addRoom", R"({"roomId":"sleep-room","name":"Night","ownerUserId":"user-9",)"
                                  R"("maxMemberCount":4})");
    std::unique_ptr<CoreRun> run = std::make_unique<CoreRun>(
        m_folder, "sleep", std::vector<std::string>{"--sleep-guard"},
        std::vector<std::string>{"HOME=" + (m_folder.path() / "home").string(),
                                 "VELTRANO_DEPLOYMENT_FILE=" + m_folder.file("deployment.json"),
                                 "DBUS_SYSTEM_BUS_ADDRESS=" + logind.address()});
    ASSERT_TRUE(run->waitForLine("sleep taken")) << run->errors();
    EXPECT_EQ(logind.inhibitors(), 1);
    veltrano_test::LoginItems redirect;
    ASSERT_NO_FATAL_FAILURE(logIn(*run, &redirect));
    ASSERT_TRUE(run->waitForLine("room client prepared")) << run->errors();
    run->send("nominate sleep-room");
    ASSERT_TRUE(run->waitForLine("nominated sleep-room")) << run->errors();
    run->send(studioCommand(1, 61, 2));
    ASSERT_TRUE(waitUntilTrue([&] { return holds(roomOperations(*m_service), "EnterRoom"); }, 60s))
        << run->errors();

    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(waitUntilTrue([&] { return logind.inhibitors() == 0; }, 60s)) << run->errors();
    const std::vector<std::string> at_release = roomOperations(*m_service);
    EXPECT_TRUE(holds(at_release, "LeaveRoom")) << "the inhibitor went before the room was left";
    ASSERT_TRUE(run->waitForLine("sleep released")) << run->errors();
    const std::vector<std::string> lines = run->lines();
    const auto suspend = std::find(lines.begin(), lines.end(), "sleep suspend");
    const auto released = std::find(lines.begin(), lines.end(), "sleep released");
    EXPECT_LT(suspend, released);

    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(run->waitForLine("sleep resume")) << run->errors();
    ASSERT_TRUE(waitUntilTrue([&] { return logind.inhibitors() == 1; }, 60s)) << run->errors();
    run->send("quit");
    EXPECT_TRUE(run->waitForLine("quit", false, 60s)) << run->errors();
    EXPECT_TRUE(waitUntilTrue([&] { return logind.inhibitors() == 0; }, 60s)) << "the end released it";
}

namespace {

constexpr const char* kRendezvousName = "rendezvous.test";
constexpr double kToneHz = 1000.0;
// A partner's sound fades in over this long once it arrives.
constexpr std::chrono::seconds kFadeIn{4};

/** The level (dBFS) of the tone near `hz` between two times: the median of 100 ms blocks, each fitted
 *  at the frequency within 0.3 % that carries the most, so a slight resampling does not hide it. */
double toneLevel(const veltrano_test::WavData& wav, double from_s, double to_s, double hz) {
    const std::vector<double> part = veltrano_test::channelPart(wav, 0, from_s, to_s);
    const auto block = static_cast<std::size_t>(0.1 * wav.rate);
    std::vector<double> levels;
    for (std::size_t at = 0; at + block <= part.size(); at += block) {
        const std::vector<double> piece(part.begin() + static_cast<std::ptrdiff_t>(at),
                                        part.begin() + static_cast<std::ptrdiff_t>(at + block));
        const double strongest =
            veltrano_test::strongestFrequency(piece, wav.rate, hz * 0.997, hz * 1.003, hz * 0.001);
        levels.push_back(
            20.0 * std::log10(std::max(1e-9, veltrano_test::fitTone(piece, wav.rate, strongest).amplitude)));
    }
    return levels.empty() ? -200.0 : veltrano_test::median(levels);
}

/** Two cores in one room through the room service and the rendezvous stand-in, each on its own loopback
 *  address with the stand-in audio driver. */
// Two cores in one room, both reporting their usage events to the local collector.
class HeadlessCoreRoom : public HeadlessCoreUsageEvents {
protected:
    std::vector<std::string> roomServiceArgs() override {
        const veltrano::test::TestCertificate cert = m_ca->issue(kRendezvousName, {"127.0.0.1"});
        m_rendezvous = std::make_unique<veltrano::test::ChildProcess>(std::vector<std::string>{
            VELTRANO_RENDEZVOUS_PROGRAM, "--cert", cert.cert_path, "--key", cert.key_path, "--address",
            "127.0.0.1", "--port", "0", "--knob", "auto_introduce=1", "--stdin", "0"});
        unsigned port = 0;
        if (m_rendezvous->waitForOutput("\n", 30s)) {
            (void)std::sscanf(m_rendezvous->output().c_str(), "port %u", &port);
        }
        m_rendezvous_port = port;
        return {"--ticket-server-url", "nsgm://" + std::string(kRendezvousName) + ":" + std::to_string(port)};
    }

    static std::vector<std::string> memberArgs(const std::string& address, double tone_hz,
                                               const std::string& output) {
        std::vector<std::string> args{"--local-address",
                                      address,
                                      "--resolve",
                                      std::string(kRendezvousName) + "=127.0.0.1",
                                      "--local-network-only",
                                      "--standin-audio"};
        if (tone_hz > 0) {
            args.insert(args.end(), {"--standin-tone", std::to_string(tone_hz)});
        }
        if (!output.empty()) {
            args.insert(args.end(), {"--standin-output", output});
        }
        return args;
    }

    /** Sends a command and waits for its answer (null when none came). */
    picojson::value ask(CoreRun& run, const char* service, int widget, const std::string& entity,
                        int operation, const std::string& value_json = {}, int type_hint = 0) {
        const int transaction = ++m_transaction;
        run.send(serviceCommand(service, widget, entity, transaction, operation, value_json, type_hint));
        picojson::value answer;
        (void)run.waitFor(
            [&](const std::vector<std::string>& lines) {
                answer = answerIn(lines, transaction);
                return !answer.is<picojson::null>();
            },
            60s);
        return answer;
    }

    /** Asks again until `good` holds for the answer (true) or the deadline passes. */
    template <typename Good>
    bool askUntil(CoreRun& run, const char* service, int widget, const std::string& entity, const Good& good,
                  std::chrono::seconds deadline = 120s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (good(ask(run, service, widget, entity, 0))) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    /** The client id of `user_id`'s console in `run`'s studio, waited for; empty when none came. */
    std::string clientOf(CoreRun& run, const std::string& user_id) {
        std::string found;
        (void)askUntil(run, kStudioService, 8, "", [&](const picojson::value& ids) {
            if (!ids.get("value").is<picojson::array>()) {
                return false;
            }
            for (const picojson::value& id : ids.get("value").get<picojson::array>()) {
                if (ask(run, kStudioService, 12, id.to_str(), 0).get("value").to_str() == user_id) {
                    found = id.to_str();
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    /** The user ids the room service lists in the room, in its order. */
    std::vector<std::string> serviceMembers(const std::string& room) const {
        picojson::value answer;
        std::vector<std::string> users;
        if (picojson::parse(answer, m_service->control("room", R"({"roomId":")" + room + "\"}")).empty() &&
            answer.get("room").get("members").is<picojson::array>()) {
            for (const picojson::value& member : answer.get("room").get("members").get<picojson::array>()) {
                users.push_back(member.get("userId").to_str());
            }
        }
        return users;
    }

    /** Waits until the room service lists exactly `users` in the room (true) or the deadline passes. */
    bool serviceListsOnly(const std::string& room, const std::vector<std::string>& users) const {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (serviceMembers(room) != users) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    /** Nominates the room and presses Enter through the Studio service: its answer's error code. */
    int enter(CoreRun& run, const std::string& room) {
        run.send("nominate " + room);
        EXPECT_TRUE(run.waitForLine("nominated " + room)) << run.errors();
        return errorCode(ask(run, kStudioService, 1, "", 2));
    }

    /** B's console volume in A's studio as a fraction, once its panel is bound; NaN when it never is. */
    double volumeOf(CoreRun& run, const std::string& client_id) {
        double volume = std::nan("");
        (void)askUntil(run, kConsoleService, 6, client_id, [&](const picojson::value& answer) {
            if (errorCode(answer) != 0 || !answer.get("value").is<double>()) {
                return false;
            }
            volume = answer.get("value").get<double>();
            return true;
        });
        return volume;
    }

    /** Waits until the console of `client_id` in `run` shows its sound arriving (its level meter off the
     *  floor): the partner then fades in. */
    bool soundArrives(CoreRun& run, const std::string& client_id) {
        return askUntil(run, kConsoleService, 4, client_id, [](const picojson::value& answer) {
            return answer.get("value").is<double>() && answer.get("value").get<double>() > 0.0;
        });
    }

    /** The member state the Studio service reads for `client_id` in `run`; -1 when it reads none. */
    int memberState(CoreRun& run, const std::string& client_id) {
        const picojson::value answer = ask(run, kStudioService, 11, client_id, 0);
        return answer.get("value").is<double>() ? static_cast<int>(answer.get("value").get<double>()) : -1;
    }

    int setVolume(CoreRun& run, const std::string& client_id, double fraction) {
        std::ostringstream value;
        value << std::fixed << fraction;
        return errorCode(ask(run, kConsoleService, 6, client_id, 2, value.str(), 3));
    }

    std::unique_ptr<veltrano::test::ChildProcess> m_rendezvous;
    unsigned m_rendezvous_port = 0;
    int m_transaction = 100;
};

/** The chat list a Studio answer carries, one "userId|message|mine or theirs" a line; empty when the
 *  answer holds none. */
std::vector<std::string> chatLinesIn(const picojson::value& answer) {
    picojson::value list;
    std::vector<std::string> lines;
    if (!answer.get("value").is<std::string>() ||
        !picojson::parse(list, answer.get("value").get<std::string>()).empty() ||
        !list.get("messages").is<picojson::array>()) {
        return lines;
    }
    for (const picojson::value& line : list.get("messages").get<picojson::array>()) {
        lines.push_back(line.get("userId").to_str() + "|" + line.get("message").to_str() + "|" +
                        (line.get("isMyMessage").get<bool>() ? "mine" : "theirs"));
    }
    return lines;
}

/** Seconds since `start`. */
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A keeps each volume long enough for B's tone to reach its output at that volume: the sound is what is
// judged, so this is the length of a take, not a wait for something to happen.
void play(std::chrono::milliseconds length) {
    std::this_thread::sleep_for(length);
}

TEST_F(HeadlessCoreRoom, BsToneInAsOutputFollowsAsConsoleVolumeAndTheVolumeComesBackOnReentry) {
    ASSERT_NE(m_rendezvous_port, 0U) << m_rendezvous->output();
    m_service->control("addRoom", R"({"roomId":"jam-room","name":"Jam","ownerUserId":"user-1",)"
                                  R"("maxMemberCount":4})");
    ASSERT_FALSE(settingsBelow("home-b").empty());
    const std::string a_wav = m_folder.file("a.wav");
    auto a = start("a", memberArgs("127.0.0.21", 0, a_wav));
    ASSERT_TRUE(a->waitForLine("started")) << a->errors();
    // The stand-in driver's output starts with the engine, just before this line.
    const auto a_started = std::chrono::steady_clock::now();
    auto b = start("b", memberArgs("127.0.0.22", kToneHz, ""), "home-b");
    ASSERT_TRUE(b->started());
    veltrano_test::LoginItems redirect;
    ASSERT_NO_FATAL_FAILURE(logIn(*a, &redirect));
    ASSERT_TRUE(a->waitForLine("room client prepared")) << a->errors();
    m_web->control("member-id/next-user", R"({"user_id": "user-2", "new_user": false})");
    ASSERT_NO_FATAL_FAILURE(logIn(*b, &redirect));
    ASSERT_TRUE(b->waitForLine("room client prepared")) << b->errors();

    // The web service lists the room as A's own; A's own rooms are read again, as the page's reload does.
    m_web->control("my-rooms", R"({"rooms":[{"roomId":"jam-room","name":"Jam","description":"",)"
                               R"("roomPurpose":"","roomPublishType":"public","needPasswd":false,)"
                               R"("roomStatus":"offline","isTestRoom":false,"tags":[],"customTags":[],)"
                               R"("ownerUser":{},"members":[],"maxMemberCount":4}]})");
    ASSERT_EQ(errorCode(ask(*a, kRoomEditorService, 1, "", 2)), 0);
    ASSERT_TRUE(askUntil(*a, kRoomEditorService, 2, "", [](const picojson::value& catalog) {
        return catalog.get("value").to_str().find("jam-room") != std::string::npos;
    })) << a->errors();

    // A enters its own room, then B; each sees the other's console, with its user id.
    ASSERT_EQ(enter(*a, "jam-room"), 0) << a->errors();
    ASSERT_FALSE(clientOf(*a, "user-1").empty()) << a->errors();
    ASSERT_EQ(enter(*b, "jam-room"), 0) << b->errors();
    const std::string b_client = clientOf(*a, "user-2");
    ASSERT_FALSE(b_client.empty()) << a->errors();
    const std::string a_client = clientOf(*b, "user-1");
    ASSERT_FALSE(a_client.empty()) << b->errors();
    EXPECT_NE(a_client, b_client);
    // Each console shows the partner's nickname and part from the profile the community fetched for it.
    EXPECT_TRUE(askUntil(*a, kStudioService, 13, b_client, [](const picojson::value& answer) {
        return answer.get("value").to_str() == "Ben Bass";
    })) << a->errors();
    EXPECT_TRUE(askUntil(*b, kStudioService, 13, a_client, [](const picojson::value& answer) {
        return answer.get("value").to_str() == "Anna Alto";
    })) << b->errors();
    EXPECT_NE(ask(*a, kStudioService, 15, b_client, 0).get("value").to_str().find("bass"), std::string::npos);
    EXPECT_NE(ask(*b, kStudioService, 15, a_client, 0).get("value").to_str().find("vocal"),
              std::string::npos);
    EXPECT_TRUE(serviceListsOnly("jam-room", {"user-1", "user-2"}));
    EXPECT_EQ(clientOf(*b, "user-2"), b_client) << b->errors();
    // B reads the same room through its own Studio service.
    const picojson::value b_room = ask(*b, kStudioService, 3, "", 0);
    EXPECT_NE(b_room.get("value").to_str().find("jam-room"), std::string::npos) << b_room.serialize();
    // The room is A's own, not B's.
    EXPECT_EQ(ask(*a, kStudioService, 5, "", 0).get("value").to_str(), "true");
    EXPECT_EQ(ask(*b, kStudioService, 5, "", 0).get("value").to_str(), "false");

    // A line A types reaches B's chat list through the room service, and B's reply reaches A's; each
    // shows its own line once, as its own.
    const std::string hello = "hello from \"A\" <b>&amp;";
    ASSERT_EQ(errorCode(ask(*a, kStudioService, 25, "", 2, picojson::value(hello).serialize(), 4)), 0);
    const std::vector<std::string> at_b{"user-1|" + hello + "|theirs"};
    EXPECT_TRUE(askUntil(*b, kStudioService, 26, "",
                         [&](const picojson::value& list) { return chatLinesIn(list) == at_b; }))
        << ask(*b, kStudioService, 26, "", 0).serialize() << b->errors();
    ASSERT_EQ(errorCode(ask(*b, kStudioService, 25, "", 2, R"("and back")", 4)), 0);
    const std::vector<std::string> at_a{"user-1|" + hello + "|mine", "user-2|and back|theirs"};
    EXPECT_TRUE(askUntil(*a, kStudioService, 26, "",
                         [&](const picojson::value& list) { return chatLinesIn(list) == at_a; }))
        << ask(*a, kStudioService, 26, "", 0).serialize() << a->errors();
    EXPECT_EQ(chatLinesIn(ask(*b, kStudioService, 26, "", 0)),
              (std::vector<std::string>{at_b[0], "user-2|and back|mine"}));

    const double first_volume = volumeOf(*a, b_client);
    ASSERT_FALSE(std::isnan(first_volume)) << a->errors();
    // B is no one A trusts: its console starts at the stranger's volume.
    EXPECT_NEAR(first_volume, 45.0 / 216, 1e-6);
    // The engine took each in once it bound the console: both stand connected (2), not entering (1).
    EXPECT_EQ(memberState(*a, b_client), 2);
    ASSERT_FALSE(std::isnan(volumeOf(*b, a_client))) << b->errors();
    EXPECT_EQ(memberState(*b, a_client), 2);
    ASSERT_TRUE(soundArrives(*a, b_client)) << a->errors();
    play(kFadeIn + 2s);

    // A pulls B's fader down, then up to a volume of its own choosing.
    const double muted_at = since(a_started);
    ASSERT_EQ(setVolume(*a, b_client, 0.0), 0);
    EXPECT_EQ(volumeOf(*a, b_client), 0.0);
    play(3s);
    const double back_at = since(a_started);
    ASSERT_EQ(setVolume(*a, b_client, 0.5), 0);
    EXPECT_NEAR(volumeOf(*a, b_client), 0.5, 0.5 / 216);
    play(5s);

    // A leaves and enters again: B's console comes back at the volume A set.
    const double left_at = since(a_started);
    ASSERT_EQ(errorCode(ask(*a, kStudioService, 2, "", 2)), 0) << a->errors();
    ASSERT_TRUE(askUntil(*a, kStudioService, 3, "", [](const picojson::value& answer) {
        return answer.is<picojson::object>() && !answer.contains("value");
    })) << a->errors();
    // B stays in the room alone.
    EXPECT_TRUE(serviceListsOnly("jam-room", {"user-2"}));
    ASSERT_EQ(enter(*a, "jam-room"), 0) << a->errors();
    ASSERT_EQ(clientOf(*a, "user-2"), b_client) << a->errors();
    EXPECT_NEAR(volumeOf(*a, b_client), 0.5, 0.5 / 216);
    EXPECT_EQ(memberState(*a, b_client), 2);
    ASSERT_TRUE(soundArrives(*a, b_client)) << a->errors();
    const double again_at = since(a_started);
    play(kFadeIn + 2s);
    const double ended_at = since(a_started);

    a->send("quit");
    b->send("quit");
    ASSERT_EQ(a->wait(120s), 0) << a->errors();
    ASSERT_EQ(b->wait(120s), 0) << b->errors();

    // Each member's joining carried its avatar as the profile downloaded it: shape key, then colour.
    std::map<std::string, std::set<std::string>> icons_of;
    for (const picojson::object& body : accepted(nullptr)) {
        const auto icon = body.find("selected_icon");
        if (icon != body.end() && body.count("user_id") != 0) {
            icons_of[body.at("user_id").to_str()].insert(icon->second.to_str());
        }
    }
    const std::set<std::string> star_red{"star_red"};
    EXPECT_EQ(icons_of["user-1"], star_red) << m_web->control("collector/events");
    EXPECT_EQ(icons_of["user-2"], star_red) << m_web->control("collector/events");

    veltrano_test::WavData wav;
    std::string error;
    ASSERT_TRUE(veltrano_test::readWav(a_wav, &wav, &error)) << error;
    ASSERT_GT(wav.rate, 0);
    // The output is as long as the run only when the engine's cycles kept real time; otherwise its times
    // say nothing about when a fader moved.
    const double length_s = static_cast<double>(wav.frames) / wav.rate;
    std::printf("[ measured ] A's output %.2f s, the run %.2f s\n", length_s, ended_at);
    if (length_s < ended_at * 0.97 || length_s > ended_at * 1.03 + 5.0) {
        GTEST_SKIP() << "the audio cycles did not keep real time on this machine: sound not judged";
    }
    const double heard = toneLevel(wav, muted_at - 2.5, muted_at - 0.3, kToneHz);
    const double silenced = toneLevel(wav, muted_at + 1.0, back_at - 0.3, kToneHz);
    const double restored = toneLevel(wav, back_at + 1.5, left_at - 0.3, kToneHz);
    const double reentered = toneLevel(wav, again_at + 4.5, ended_at - 0.3, kToneHz);
    std::printf(
        "[ measured ] B's tone in A's output: %.1f, fader down %.1f, up %.1f, after re-entry %.1f dBFS\n",
        heard, silenced, restored, reentered);
    EXPECT_GT(heard, -40.0);
    EXPECT_LE(silenced, heard - 40.0);
    EXPECT_GE(restored, silenced + 40.0);
    EXPECT_NEAR(reentered, restored, 3.0);
}

}  // namespace
