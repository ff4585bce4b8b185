/*
 * Builds the application core part by part, connects the parts and ends them again in two phases.
 * initialize makes the shared services first, and buildManagers then makes the feature managers,
 * using a maker given through setCollaborators where there is one. The managers receive the
 * context as their dependency and find one another through its getters. After the build, bus
 * notifications drive the work: a login opens the user's store, starts the downloads and prepares
 * the room client. Widget changes enter through bridgeWidgetNotification and leave as
 * notifications to the tool services.
 */
#include "CoreContext.h"

#include <AccountDataSource.h>
#include <AccountDelegate.h>
#include <ActivityController.h>
#include <AudioHanger.h>
#include <BridgeBroadcaster.h>
#include <Broadcaster.h>
#include <CoreBridgeUtility.h>
#include <CoreLogSources.h>
#include <ChatController.h>
#include <CoreWidget.h>
#include <IChatController.h>
#include <ICommunity.h>
#include <ILobby.h>
#include <Lobby.h>
#include <ProfileEditor.h>
#include <Reception.h>
#include <RoomEntryHistoryHolder.h>
#include <IProfileManager.h>
#include <IReception.h>
#include <IRoomEditor.h>
#include <Community.h>
#include <CommunityDataSource.h>
#include <CommunityDelegate.h>
#include <IStudioManager.h>
#include <ReceptionDelegate.h>
#include <StudioManager.h>
#include <IdSystem.h>
#include <Identifier.h>
#include <RoomEntryStore.h>
#include <UriCommand.h>
#include <UriLoginDelegate.h>
#include <Lifecycle.h>
#include <Navigator.h>
#include <PanelWidgetManagers.h>
#include <PathUtility.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
#include <ProfileManager.h>
#include <QLApp.h>
#include <QLContextDataSource.h>
#include <QLWgtUndef.h>
#include <QLWidgetID.h>
#include <RecordFolder.h>
#include <Recorder.h>
#include <Service.h>
#include <BroadcasterRoomTokenBus.h>
#include <DeploymentParams.h>
#include <ILogContext.h>
#include <LaunchSystem.h>
#include <LogContext.h>
#include <LogCreator.h>
#include <UriConfig.h>
#include <IVTRoom.h>
#include <RoomEventObject.h>
#include <ServiceManager.h>
#include <SettingsManager.h>
#include <SystemStore.h>
#include <PlatformUtility.h>
#include <vtinternallog.h>
#include <QLWebApi_.h>
#include <WebAccess.h>
#include <RoomEditor.h>
#include <Toolbox.h>
#include <UserDependentStoreHolder.h>

#include <mutex>
#include <utility>

namespace VELTRANO {

/** The signed-in user's id until the profile manager is made, which then keeps it. Any thread. */
class SignedInUserId final : public ProfileDataSource, public ProfileDelegate {
public:
    // The avatar and the part are unknown at this stage, so both answer none; the user id is the
    // one piece of data held here.
    std::optional<Avatar> getAvatar() const override { return std::nullopt; }
    std::optional<PartParameter> getPartParameter() const override { return std::nullopt; }
    // Returns a copy made under the lock, so a setUserId on another thread cannot change the text
    // while it is being read.
    std::string getUserId() const override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_user_id;
    }
    void setUserId(const std::string& user_id) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_user_id = user_id;
    }
    // Before the profile manager there is nothing to download.
    bool downloadAvatarCatalog() override { return false; }
    bool downloadSpecialAvatarCatalog() override { return false; }
    bool downloadGenreDictionary() override { return false; }
    bool downloadProductDictionary() override { return false; }
    bool downloadPartDictionary() override { return false; }
    bool downloadProfile() override { return false; }
    bool downloadPart() override { return false; }
    bool downloadActivities() override { return false; }

private:
    mutable std::mutex m_mutex;
    std::string m_user_id;
};

namespace {

// bridgeWidgetNotification compares the main panel's message widget with these values. A value
// that is neither one of these two nor an end value leaves the session state alone.
constexpr int kJoiningMessage = 5;
constexpr int kInSessionMessage = 6;
// The message line's values that say the session ended: 4, and 7 to 14.
constexpr int kSessionEndMessage = 4;
constexpr int kFirstSessionFailureMessage = 7;
constexpr int kLastSessionFailureMessage = 14;
// The presence signal's type.
constexpr int32_t kPresenceSignal = 0;

// 5 and 6 lie between the end values, so a single test for 4 to 14 would end a session that is
// just being joined or has begun.
bool isSessionEndMessage(int message) {
    return message == kSessionEndMessage ||
           (message >= kFirstSessionFailureMessage && message <= kLastSessionFailureMessage);
}
// The message line and the one above it are not widgets a page shows on a refresh.
constexpr int kFirstUnrefreshedMainWidget = 37;
// The widgets a whole-panel refresh reads.
constexpr int32_t kLastRefreshedMainWidget = 76;
// These limits are inclusive. They may cover ids that carry no value, such as console widget 3,
// because bridgeEngineWidget posts nothing for those.
constexpr int32_t kLastRefreshedDriverWidget = 16;
constexpr int32_t kLastRefreshedConsoleWidget = 26;
// The construction's fixed numbers: the least time between two unforced activity signals of one kind,
// the room-entry history's size, and how long each download stays fresh.
constexpr std::uint64_t kActivityIntervalMs = 10000;
constexpr RoomEntryHistoryConfig kRoomEntryHistoryConfig{100};
constexpr NewsProvider::Config kNewsConfig{60};
constexpr AdsProvider::Config kAdsConfig{3600};
const PromotionHolderConfig kPromotionConfig{{3600}, {3600}, {60}, {3600}};

/** The activity signals' least interval: the deployment's "activity_interval_ms" (window tests
 *  shorten it so that they wait on the signal, not on the interval), else the fixed one. */
std::uint64_t activityIntervalMs() {
    return qlconstparam::GetPositiveParam("activity_interval_ms").value_or(kActivityIntervalMs);
}

/** The engine answers an address that names no widget with its one undefined widget. */
bool exists(const QLWidgetBinder* widget) {
    return widget != nullptr && widget != QLAppWidgetUndefined();
}

// Separates the panels whose widgets are read through CoreBridgeUtility from those whose widgets
// are CoreWidget objects. serviceIdOfPanel answers the system service for a panel that has no
// service of its own, so such a panel is handled as the engine's.
bool isEngineService(const std::string& service_id) {
    return service_id == Identifier::Service::audioDevice || service_id == Identifier::Service::console ||
           service_id == Identifier::Service::environment || service_id == Identifier::Service::system;
}

// The mutex and the collaborators it guards are function-local statics: each is made on first use,
// so setCollaborators works whatever the order in which other static objects are constructed.
std::mutex& collaboratorsMutex() {
    static std::mutex mutex;
    return mutex;
}

CoreContext::Collaborators& collaborators() {
    static CoreContext::Collaborators given;
    return given;
}

}  // namespace

// Has to run before initialize, which works on its own copy; a later call reaches only contexts
// initialised after it. The whole set is replaced, so a maker missing from `given` is gone, even
// if an earlier call had set it.
void CoreContext::setCollaborators(Collaborators given) {
    std::lock_guard<std::mutex> lock(collaboratorsMutex());
    collaborators() = std::move(given);
}

CoreContext::~CoreContext() = default;

// The order of the steps is the order of dependence: a part is made after those it is handed. The
// context must already be owned by a shared pointer, as shared_from_this is used throughout. A
// second call after a complete build does nothing. If a step throws, m_initialized stays false and
// the parts made so far remain, which is why the shut-down phases test each pointer.
void CoreContext::initialize(const CoreParameter& parameter,
                             const std::shared_ptr<QLContextDataSource>& ql_context) {
    if (m_initialized) {
        return;
    }
    QLApp* app = ql_context ? ql_context->qlApp() : nullptr;
    // The makers are copied under the lock and called outside it, so a maker may itself call
    // setCollaborators without locking the same mutex twice.
    Collaborators given;
    {
        std::lock_guard<std::mutex> lock(collaboratorsMutex());
        given = collaborators();
    }
    m_step = given.step;
    m_log_ip_address = given.log_ip_address;
    // The web access comes first: every manager reaches the web service through it.
    m_web_access = std::make_shared<WebAccess>();
    // The engine context's client is preferred, and the process's own instance serves when there
    // is none. m_web_api is a plain pointer, so the context does not keep the client alive.
    m_web_api = ql_context && ql_context->qlWebApi() != nullptr ? ql_context->qlWebApi()
                                                                : qlwebapi::getQLWebApiInstance().get();
    if (given.account) {
        // The cast gives the maker a null client when the web client in use is not a QLWebApi, so
        // a maker has to allow for that.
        m_id_system = given.account(m_web_access, dynamic_cast<qlwebapi::QLWebApi*>(m_web_api));
        m_account = m_id_system;
        // An account from a maker need not implement the delegate side; m_account_delegate then
        // stays empty.
        if (const auto delegate = std::dynamic_pointer_cast<AccountDelegate>(m_id_system)) {
            m_account_delegate = delegate;
        }
    }
    // Without an account maker m_id_system is still empty here. The web access is then initialised
    // again further down, once the core's own identity system exists.
    m_web_access->initialize(m_id_system, m_web_api);
    m_log_sources = std::make_shared<CoreLogSources>();
    m_log_sources->setAccount(m_id_system);
    done("web access");
    if (m_id_system) {
        done("account");
    }
    // The handlers are registered before most parts exist, so they test the members they use
    // instead of relying on a complete build.
    subscribe();
    done("bus");
    m_parameter = parameter;

    const std::shared_ptr<CoreContextDataSource> self = shared_from_this();
    // The panels' widget managers come before the parts that show something on them: widgetManager
    // answers an empty pointer for a panel not made yet, and the recorder, the lifecycle and
    // others take theirs in their constructors.
    for (const int32_t panel : kPanelOrder) {
        m_widget_managers[panel] = makePanelWidgetManager(panel, app, self);
        done("panel " + std::to_string(panel));
    }

    const std::string record_directory =
        parameter.record_directory.empty() ? RecordFolder::recordDirectory() : parameter.record_directory;
    const std::shared_ptr<RecorderDependency> dependency = shared_from_this();
    m_recorder =
        std::make_shared<Recorder>(record_directory, dependency, widgetManager(QL2PanelTypeRecorder), app);
    done("recorder");

    m_settings_directory = parameter.settings_directory;
    m_audio_hanger = std::make_shared<DummyMixer>();
    m_service_manager = std::make_shared<ServiceManager>();
    for (const auto& [id, maker] : given.services) {
        m_service_manager->setMaker(id, maker);
    }
    // The tools folder is joined only to a settings directory that was given. Without one the
    // manager gets an empty path, not a bare folder name that would be looked up relative to the
    // working directory. The account's and the toolbox's file paths below follow the same rule.
    m_service_manager->initialize(m_settings_directory.empty()
                                      ? std::string()
                                      : PathUtility::combine(m_settings_directory, kToolsFolderName),
                                  self, ql_context, m_audio_hanger);
    done("service manager");
    m_system_store = std::make_shared<SystemStore>(m_parameter);
    // m_log_sources is filled step by step as its sources come into being: the account, then the
    // system store, the settings manager and the log context. The log creator made from it further
    // down therefore starts with all of them set.
    m_log_sources->setSystemStore(m_system_store);
    done("system store");

    m_lifecycle = std::make_shared<Lifecycle>(widgetManager(QL2PanelTypeLifecycle));
    m_lifecycle->initialize();
    done("lifecycle");
    m_settings_manager = std::make_shared<SettingsManager>(widgetManager(QL2PanelTypeSettings), app);
    // Without a settings directory the settings manager exists but is not initialised, as it has
    // no place to read from.
    if (!m_settings_directory.empty()) {
        m_settings_manager->initialize(m_settings_directory, widgetManager(QL2PanelTypePreferences));
    }
    m_log_sources->setSettingsManager(m_settings_manager);
    done("settings manager");
    m_user_stores = std::make_shared<UserDependentStoreHolder>();
    done("user stores");

    // The identity system, unless a maker gave the account: made once the lifecycle and the system store
    // exist, which it reaches on every call.
    m_app = app;
    if (!given.account) {
        // Made before the identity system, so that profileDelegate has an object to answer with if
        // the account sets the user id before the profile manager exists. buildManagers hands the
        // id on. With an account maker this holder is not made.
        m_user_id = std::make_shared<SignedInUserId>();
        m_own_id_system = std::make_shared<IdSystem>(
            std::static_pointer_cast<IdSystemDependency>(shared_from_this()), m_web_access,
            widgetManager(QL2PanelTypeAccount), dynamic_cast<qlwebapi::QLWebApi*>(m_web_api));
        m_own_id_system->initialize(
            m_settings_directory.empty()
                ? std::string()
                : PathUtility::combine(m_settings_directory, IdSystem::kIdSettingsFileName),
            m_system_store->getWebApiUri());
        // One object fills all these roles. m_account is a weak pointer, so it is m_id_system and
        // m_own_id_system that keep the account alive for it.
        m_id_system = m_own_id_system;
        m_account = m_own_id_system;
        m_account_delegate = m_own_id_system;
        // This second call gives the web access the account that the first call could not give;
        // without it the web access would go on with an empty one.
        m_web_access->initialize(m_own_id_system, m_web_api);
        // The usage events carry its user id and individual id.
        m_log_sources->setAccount(m_own_id_system);
        done("account");
    }

    // The usage-event upload, on desktop platforms only, for the launch's web-service environment.
    const std::optional<LogConfig> usage_log =
        usageLogConfig(m_parameter.platform, LaunchSystem::shared().getWebApiEnvironment());
    if (usage_log) {
        if (given.configure_usage_log) {
            given.configure_usage_log(*usage_log);
        } else {
            LogUtility::configure(*usage_log);
        }
        done("usage log");
    }
    // Phase 1 flushes the log context wherever it came from, but finalises only m_own_log_context.
    // One that a maker supplied has to be ended by whoever supplied it.
    if (given.log_context) {
        m_log_context = given.log_context();
    } else {
        m_own_log_context = std::make_shared<LogContext>(m_parameter.logger, m_log_sources);
        m_own_log_context->initialize(m_parameter.logVersionString());
        m_log_context = m_own_log_context;
    }
    m_log_sources->setLogContext(m_log_context);
    done("log context");
    m_log_creator = std::make_shared<LogCreator>(m_log_sources);
    done("log creator");
    m_navigator =
        std::make_shared<Navigator>(std::static_pointer_cast<NavigatorDependency>(shared_from_this()),
                                    widgetManager(QL2PanelTypeNavigation));
    m_navigator->initialize();
    done("navigator");

    // The room client asks for token refreshes on the main bus: the bus must be attached first.
    BroadcasterRoomTokenBus::attachMainBroadcaster();
    m_room = createIVTRoomInstance();
    if (m_room) {
        m_room->setURIDataSource(m_system_store);
        // The room client gets this object as a plain pointer, which does not keep it alive.
        // finalizePhase2 therefore has to take the receiver off before the context is destroyed.
        m_room->addRoomEventReceiver(RoomEventReceiver(&CoreContext::receiveRoomEvent), this);
        done("room client");
    }

    m_toolbox = std::make_shared<Toolbox>(widgetManager(QL2PanelTypeToolbox));
    m_toolbox->initialize(parameter.settings_directory.empty()
                              ? std::string()
                              : PathUtility::combine(parameter.settings_directory, "tool_window.json"));
    done("toolbox");

    buildManagers(given.managers);
    // Read once, so the maker or the controller and the reported step agree on the number. With no
    // value in the deployment the step reads "activity controller 10000".
    const std::uint64_t activity_interval_ms = activityIntervalMs();
    if (given.managers.activity) {
        m_activity_controller = given.managers.activity(activity_interval_ms);
    } else {
        m_activity_controller = std::make_shared<ActivityController>(
            ActivityController::Config{activity_interval_ms}, m_web_access);
    }
    done("activity controller " + std::to_string(activity_interval_ms));

    // The engine is handed the context only after buildManagers, so a call it makes back into the
    // context finds the managers in place.
    if (app != nullptr) {
        app->SetCoreContext(shared_from_this(), m_log_context, m_room, m_room);
    }
    m_initialized = true;
    // Settings are restored when the parts they may reach exist, and the running state follows, so
    // whoever reacts to that state meets the restored settings.
    m_settings_manager->restoreSettings();
    done("settings restored");
    m_lifecycle->setAppState(AppState::running);
    done("running");

    // A missing version is logged as a default-constructed Version and a missing platform as empty
    // text, so the line has the same three fields in each case.
    const Version version = parameter.application_version.value_or(Version());
    addILog("Initialized",
            std::map<std::string, std::string>{
                {"platform", parameter.platform ? PlatformUtility::key(*parameter.platform) : std::string()},
                {"osVersion", parameter.os_version},
                {"appVersion", version.string()}},
            IVTInternalLog::OTHER, IVTInternalLog::INFO);
    done("Initialized");
}

// Makes the managers in an order that later ones rely on. The fallback lambdas run inside build,
// not where they are written, so widgetManager and m_room are looked up at the moment a manager is
// made. A maker takes the place of a fallback for that one manager and leaves the others as they
// are.
void CoreContext::buildManagers(const Collaborators::Managers& makers) {
    // Each is made, kept and initialised before the next one is made.
    const auto build = [this](auto& member, const auto& maker, const char* step, auto&&... config) {
        if (!maker) {
            return;
        }
        // The member is set before initialize is called on it, so a manager that asks the context
        // for itself or an earlier manager while it initialises gets an answer. A maker that
        // returns null leaves the member empty, and the step is then not reported.
        member = maker(config...);
        if (!member) {
            return;
        }
        // Tested at compile time: for a member type without initialize the call is left out, where
        // a plain call would not compile. One helper can thus serve managers with and without that
        // method.
        if constexpr (requires { member->initialize(); }) {
            member->initialize();
        }
        done(step);
    };
    // The own profile is the profile manager's unless a maker stands in for it; it takes over the user id
    // the account may have set already.
    const auto profile = makers.profile ? makers.profile : [this]() {
        return std::static_pointer_cast<IProfileManager>(std::make_shared<ProfileManager>(
            std::static_pointer_cast<ProfileManagerDependency>(shared_from_this()), m_web_access,
            widgetManager(ProfileManager::kPanel)));
    };
    build(m_profile_manager, profile, "profile manager");
    // From the line above on, profileDataSource answers the profile manager and no longer
    // m_user_id, so an id set earlier would be lost without this copy. m_user_id is null when a
    // maker gave the account, and an empty id is not passed on.
    if (m_profile_manager && m_user_id && !m_user_id->getUserId().empty()) {
        m_profile_manager->setUserId(m_user_id->getUserId());
    }
    // The profile editor has no maker and no separate initialisation; it is the core's own in
    // every build.
    m_profile_editor =
        std::make_shared<ProfileEditor>(std::static_pointer_cast<ProfileEditorDependency>(shared_from_this()),
                                        m_web_access, widgetManager(ProfileEditor::kPanel));
    done("profile editor");
    // The lobby, the entry history and the reception are the core's own unless makers stand in for them.
    const auto lobby = makers.lobby ? makers.lobby : [this]() {
        return std::static_pointer_cast<ILobby>(
            std::make_shared<Lobby>(std::static_pointer_cast<LobbyDependency>(shared_from_this()),
                                    m_web_access, widgetManager(LobbyWidgetManager::kPanel)));
    };
    build(m_lobby, lobby, "lobby");
    // The own rooms are the room editor's unless a maker stands in for it.
    const auto room_editor = makers.room_editor ? makers.room_editor : [this]() {
        return std::static_pointer_cast<IRoomEditor>(std::make_shared<RoomEditor>(
            std::static_pointer_cast<RoomEditorDependency>(shared_from_this()), m_web_access, m_room,
            widgetManager(RoomEditorWidgetManager::kPanel), m_app));
    };
    build(m_room_editor, room_editor, "room editor");
    const auto entry_history =
        makers.entry_history ? makers.entry_history : [](const RoomEntryHistoryConfig& config) {
            return std::static_pointer_cast<IRoomEntryHistoryHolder>(
                std::make_shared<RoomEntryHistoryHolder>(config));
        };
    // The configuration is passed through build to the maker, so a maker given from outside
    // receives the same size of 100 as the core's own holder.
    build(m_room_entry_history, entry_history, "room entry history", kRoomEntryHistoryConfig);
    const auto reception = makers.reception ? makers.reception : [this]() {
        // The reception works on the lobby's panel and shares its widget manager, so a change to
        // that panel's widgets concerns both.
        return std::static_pointer_cast<IReception>(
            std::make_shared<Reception>(std::static_pointer_cast<ReceptionDependency>(shared_from_this()),
                                        widgetManager(LobbyWidgetManager::kPanel), m_app));
    };
    build(m_reception, reception, "reception");
    // The community is the core's own unless a maker stands in for it; it asks for as many recommended
    // users as the platform shows.
    const auto community = makers.community ? makers.community : [this]() {
        return std::static_pointer_cast<ICommunity>(std::make_shared<Community>(
            std::static_pointer_cast<CommunityDependency>(shared_from_this()), m_web_access,
            widgetManager(Community::kPanel), m_parameter.platform));
    };
    build(m_community, community, "community");
    // The room chat is the core's own unless a maker stands in for it.
    const auto chat = makers.chat ? makers.chat : [this]() {
        return std::static_pointer_cast<IChatController>(std::make_shared<ChatController>(
            std::static_pointer_cast<ChatControllerDependency>(shared_from_this()), m_room));
    };
    build(m_chat_controller, chat, "chat controller");
    // The studio is the core's own unless a maker stands in for it.
    const auto studio = makers.studio ? makers.studio : [this]() {
        return std::static_pointer_cast<IStudioManager>(std::make_shared<StudioManager>(
            std::static_pointer_cast<StudioManagerDependency>(shared_from_this()), m_room,
            widgetManager(StudioWidgetManager::kPanel), m_app));
    };
    build(m_studio_manager, studio, "studio manager");
    // The news and ads come from the web service unless a maker stands in for them.
    const auto news = makers.news ? makers.news : [this](const NewsProvider::Config& config) {
        return std::static_pointer_cast<INewsProvider>(std::make_shared<NewsProvider>(
            config, std::static_pointer_cast<NewsProviderDependency>(shared_from_this()), m_web_access,
            widgetManager(QL2PanelTypeNews)));
    };
    const auto ads = makers.ads ? makers.ads : [this](const AdsProvider::Config& config) {
        return std::static_pointer_cast<IAdsProvider>(std::make_shared<AdsProvider>(
            config, std::static_pointer_cast<AdsProviderDependency>(shared_from_this()), m_web_access,
            widgetManager(QL2PanelTypeNews)));
    };
    // The news, the ads and the promotion holder share the widget manager of one panel. Each has
    // its own configuration: 60 for the news, 3600 for the ads and four separate durations for the
    // promotions.
    build(m_news_provider, news, "news provider", kNewsConfig);
    build(m_ads_provider, ads, "ads provider", kAdsConfig);
    const auto promotion = makers.promotion ? makers.promotion : [this](const PromotionHolderConfig& config) {
        // The context serves as both dependencies of the promotion holder, and the one web access
        // fills all four of its access roles.
        const auto self = std::static_pointer_cast<PromotionProviderDependency>(shared_from_this());
        return std::static_pointer_cast<IPromotionHolder>(std::make_shared<PromotionHolder>(
            config, PromotionHolder::Dependency{self, self},
            PromotionHolder::AccessDelegate{m_web_access, m_web_access, m_web_access, m_web_access},
            widgetManager(QL2PanelTypeNews)));
    };
    build(m_promotion_holder, promotion, "promotion holder", kPromotionConfig);
}

// Passes the step's name to the journal when one was given. What the journal throws goes on to the
// caller, so during initialize it stops the build just as a failing part does; doneFinalizing is
// for places where that must not happen.
void CoreContext::done(const std::string& step) const {
    if (m_step) {
        m_step(step);
    }
}

// prepareRoomClient and roomClientPrepared report through this too, although they are no part of a
// shut-down: a journal that throws must not break off the work after a login.
void CoreContext::doneFinalizing(const std::string& step) const noexcept {
    try {
        done(step);
    } catch (...) {
        // A shut-down runs to its end whatever the journal does.
    }
}

// Ends the parts while their objects stay in place: the pointers are not reset, so a getter called
// during or after this phase still answers an object. The room client itself is left for
// finalizePhase2. Parts that were never made are skipped, so this also suits a context whose build
// stopped halfway.
void CoreContext::finalizePhase1() {
    // A prepare still running gives up first: its answer would reach a core that is ending, and its thread
    // is done with the room client and the account before either ends.
    const bool preparing = m_room_preparation.isRunning();
    // Whether a prepare was running had to be read before this call, because afterwards it could
    // no longer be told. The step is reported only if one was cut short.
    m_room_preparation.stop();
    if (preparing) {
        doneFinalizing("phase 1 room client prepare ended");
    }
    if (m_lifecycle) {
        m_lifecycle->setAppState(AppState::quitting);
        doneFinalizing("phase 1 quitting");
    }
    // The quit event is made before the flush, so the flush can still carry it, and both come
    // before the log context is finalised.
    if (m_log_creator) {
        m_log_creator->sendQuittingApp();
        doneFinalizing("phase 1 quit event");
    }
    if (m_log_context) {
        m_log_context->flushLogs();
        doneFinalizing("phase 1 log flushed");
    }
    if (m_user_stores) {
        // The room-entry history goes into the store of the user signed in, if one is.
        const auto store = m_user_stores->getRoomEntryStore();
        // The history has to reach the store before the store holder is finalised below. An empty
        // path means that no user's file is open, and the history is then not handed over.
        if (m_room_entry_history && store && !store->path().empty()) {
            store->setHistoryJson(m_room_entry_history->getHistoryJson(false));
        }
        m_user_stores->finalize();
        doneFinalizing("phase 1 user stores");
    }
    if (m_own_log_context) {
        m_own_log_context->finalize();
        doneFinalizing("phase 1 log context");
    }
    // The managers end while the web access, the navigator and the lifecycle still run, since they
    // were built on those and may use them for the last time here.
    finalizeManagers();
    if (m_toolbox) {
        m_toolbox->finalize();
        doneFinalizing("phase 1 toolbox");
    }
    if (m_web_access) {
        m_web_access->finalize();
        doneFinalizing("phase 1 web access");
    }
    if (m_navigator) {
        m_navigator->finalize();
        doneFinalizing("phase 1 navigator");
    }
    // Only the core's own identity system is saved and finalised; an account from a maker is left
    // to its owner. The save comes first, while the account is still active.
    if (m_own_id_system) {
        m_own_id_system->save();
        // No login result reaches the account from here on.
        m_own_id_system->finalize();
        doneFinalizing("phase 1 account");
    }
    if (m_settings_manager) {
        m_settings_manager->finalize();
        doneFinalizing("phase 1 settings manager");
    }
    if (m_lifecycle) {
        m_lifecycle->finalize();
        doneFinalizing("phase 1 lifecycle");
    }
    if (m_service_manager) {
        m_service_manager->finalize();
        doneFinalizing("phase 1 service manager");
    }
    // The bus goes last, so notifications that the steps above deliver at once still find their
    // handlers.
    unsubscribe();
    doneFinalizing("phase 1 bus");
}

// Goes backwards through the build order, so that a manager ends before those it was built after;
// the one exception is the profile manager, which ends before the lobby. The promotion holder,
// built last, goes first. Empty members are skipped and report no step.
void CoreContext::finalizeManagers() {
    const auto end = [this](const auto& member, const char* step) {
        if (member) {
            member->finalize();
            doneFinalizing(step);
        }
    };
    end(m_promotion_holder, "phase 1 promotion holder");
    end(m_studio_manager, "phase 1 studio manager");
    end(m_chat_controller, "phase 1 chat controller");
    end(m_community, "phase 1 community");
    end(m_reception, "phase 1 reception");
    end(m_room_editor, "phase 1 room editor");
    end(m_profile_manager, "phase 1 profile manager");
    end(m_lobby, "phase 1 lobby");
}

// Ends the room client, which phase 1 left alone. It is meant to follow finalizePhase1, and a
// repeated call finds m_room empty and skips the block.
void CoreContext::finalizePhase2() {
    // Ends the thread of a prepare that has answered.
    m_room_preparation.stop();
    if (m_room) {
        // The receiver carries a plain pointer to this object, so it comes off first. The two data
        // sources follow, so that cleanUp runs without a way back into the core's parts.
        m_room->delRoomEventReceiver(RoomEventReceiver(&CoreContext::receiveRoomEvent));
        m_room->setURIDataSource({});
        m_room->setAccountDataSource({});
        m_room->cleanUp();
        m_room.reset();
        doneFinalizing("phase 2 room client");
    }
    // Called even when this context has no room client, and only after its own reference was
    // dropped above.
    finalizeIVTRoomInstance();
    doneFinalizing("phase 2 room instance");
}

// An unknown platform is treated like one that is not a desktop and gets no configuration, so
// initialize then skips the usage-log step. On a desktop only the prod environment selects the
// production side of the deployment; every other environment passes false.
std::optional<LogConfig> CoreContext::usageLogConfig(const std::optional<Platform>& platform,
                                                     ApiEnvironment environment) {
    if (!platform || !PlatformUtility::isDesktop(*platform)) {
        return std::nullopt;
    }
    return LogUtility::deploymentConfig(environment == ApiEnvironment::prod);
}

// Hands a room client event over to the main thread, where the roomEvent handler made in subscribe
// picks it up. Answers false, with nothing posted, when the event has no owner or there is no main
// bus.
bool CoreContext::receiveRoomEvent(RoomEventObject& event) {
    if (event.owner == nullptr) {
        return false;
    }
    const auto main = BroadcastProvider::broadcaster();
    if (!main) {
        return false;
    }
    // Only a copy of the event crosses to the main thread; the context is not touched here.
    main->postOnMainThread(Notification(Notification::Key::roomEvent, std::string(), {},
                                        {{Notification::appendiceGeneralKey, RoomEventObject(event)}}));
    return true;
}

// Loads the core's own account and does nothing when a maker supplied one. What follows a
// successful login is started by the loginState handler in subscribe, not here.
void CoreContext::login() {
    if (m_own_id_system) {
        m_own_id_system->load();
    }
}

// Answers the profile manager once it exists and the early user-id holder before that. The result
// is empty when a maker gave the account and there is no profile manager. As the answer changes
// during the build, a part that keeps an early one would hold the wrong object.
std::shared_ptr<ProfileDataSource> CoreContext::profileDataSource() const {
    if (m_profile_manager) {
        return m_profile_manager;
    }
    return m_user_id;
}

std::shared_ptr<ProfileDelegate> CoreContext::profileDelegate() const {
    if (m_profile_manager) {
        return m_profile_manager;
    }
    return m_user_id;
}

std::shared_ptr<SystemDataSource> CoreContext::systemDataSource() const {
    return m_system_store;
}

void CoreContext::save() {}

void CoreContext::request(const std::string& command, const std::string& tool_id) {
    if (m_service_manager) {
        m_service_manager->request(command, tool_id);
    }
}

// Acts on a URI command by its type. The order of the branches sets the rules: a login needs a
// signed-out user, a group join and the VST warning are handled in either state, and the commands
// after the isLoggedIn test need a signed-in user. An empty answer stands for an unusable URI, a
// refused command or the VST warning, which is carried out but has no path to give back.
std::string CoreContext::runUriCommand(const std::string& uri) {
    const auto account = m_account.lock();
    if (!account) {
        return std::string();
    }
    const std::shared_ptr<UriCommand> command = UriCommandBuilder::build(uri);
    if (!command) {
        return std::string();
    }
    if (const auto login = std::dynamic_pointer_cast<LoginCommand>(command)) {
        const auto delegate = std::dynamic_pointer_cast<UriLoginDelegate>(account);
        // A login link is refused while a user is signed in, and also when the account does not
        // implement UriLoginDelegate.
        if (account->isLoggedIn() || !delegate) {
            return std::string();
        }
        delegate->login(login);
        return login->getPath();
    }
    if (const auto join = std::dynamic_pointer_cast<JoinGroupCommand>(command)) {
        if (!m_reception) {
            return std::string();
        }
        // Any session the user is in ends before the linked room is chosen.
        if (m_studio_manager) {
            m_studio_manager->requestExit();
        }
        m_reception->nominate(join);
        return join->getPath();
    }
    if (std::dynamic_pointer_cast<VstWarningCommand>(command)) {
        if (m_navigator) {
            m_navigator->alertVstMultiBool();
        }
        return std::string();
    }
    if (!account->isLoggedIn()) {
        return std::string();
    }
    if (const auto linked = std::dynamic_pointer_cast<TwitterLinkageCommand>(command)) {
        // The linkage goes out as a notification for others to act on. The path is returned even
        // when there is no bus to post it on.
        if (const auto main = broadcaster()) {
            main->postOnMainThread(Notification(Notification::Key::twitterLinked, std::string(), {}, {}));
        }
        return linked->getPath();
    }
    return std::string();
}

std::string CoreContext::getLogId() const {
    return m_log_context ? m_log_context->getAccountLogId() : std::string();
}

// Consoles share one service: panels 2 and 13 both give console, and panel 14 gives environment. A
// panel with no service of its own gives system, so the answer does not depend on the panel being
// known.
std::string CoreContext::serviceIdOfPanel(int32_t panel_id) {
    if (panel_id == 1) {
        return Identifier::Service::audioDevice;
    }
    if (panel_id >= 2 && panel_id <= 13) {
        return Identifier::Service::console;
    }
    if (panel_id == 14) {
        return Identifier::Service::environment;
    }
    const std::string& own = Identifier::Service::ofServicePanel(panel_id);
    return own.empty() ? Identifier::Service::system : own;
}

// Sends a widget change on to the tool services. A core panel's change goes through
// bridgeCoreWidget and an engine panel's through bridgeEngineWidget, while widget id -1 on the
// main panel, the driver panel or a console asks for the whole panel. The message widget also
// moves the session state on the way, before it is posted like any other widget.
void CoreContext::bridgeWidgetNotification(QLApp* app, int widget_id, int panel_id,
                                           const std::string& entity_id) {
    if (app == nullptr) {
        return;
    }
    // This look-up uses an empty entity id. bridgeEngineWidget looks the widget up again with the
    // real one, so the pointer found here serves the message value and the core's own widgets.
    QLWidgetBinder* widget = app->Target(widget_id, panel_id, std::string());
    if (!exists(widget)) {
        return;
    }
    if (widget_id == kMessageWidgetId && panel_id == QL2PanelTypeMain && m_lifecycle) {
        const int message = widget->Value();
        // For an end value the session state is not set here; the studio manager is told to exit.
        // Value 5 sets joining and 6 sets inSession.
        if (isSessionEndMessage(message)) {
            if (m_studio_manager) {
                m_studio_manager->exit();
            }
        } else if (message == kJoiningMessage) {
            m_lifecycle->setSessionState(SessionState::joining);
        } else if (message == kInSessionMessage) {
            m_lifecycle->setSessionState(SessionState::inSession);
        }
    }
    const std::string service_id = serviceIdOfPanel(panel_id);
    // A core widget has to leave here: the steps below read through CoreBridgeUtility's tables,
    // which list engine widgets only.
    if (!isEngineService(service_id)) {
        bridgeCoreWidget(*widget, service_id, widget_id, entity_id);
        return;
    }
    if (widget_id != -1) {
        bridgeEngineWidget(*app, service_id, widget_id, panel_id, entity_id);
    } else if (panel_id == QL2PanelTypeMain) {
        // A refresh of the main panel takes the driver panel along, each under its own service id;
        // a refresh of the driver panel covers that panel alone. Both go out with an empty entity
        // id, while a console refresh keeps the one it was given.
        bridgeEnginePanel(*app, service_id, panel_id, std::string());
        bridgeEnginePanel(*app, Identifier::Service::audioDevice, QL2PanelTypeAudioDevice, std::string());
    } else if (panel_id == QL2PanelTypeAudioDevice) {
        bridgeEnginePanel(*app, service_id, panel_id, std::string());
    } else if (service_id == Identifier::Service::console) {
        bridgeEnginePanel(*app, service_id, panel_id, entity_id);
    } else {
        // Any other panel's -1 names no widget of a kind: nothing is posted.
        bridgeEngineWidget(*app, service_id, widget_id, panel_id, entity_id);
    }
}

// Posts one of the core's own widgets with its value, view state and error. A widget that is not a
// CoreWidget has no variant value to read and is dropped.
void CoreContext::bridgeCoreWidget(const QLWidgetBinder& widget, const std::string& service_id,
                                   int32_t widget_id, const std::string& entity_id) {
    const auto* core_widget = dynamic_cast<const CoreWidget*>(&widget);
    if (core_widget == nullptr) {
        return;
    }
    const ServiceValueResult result = core_widget->VariantValue();
    ServiceNotification notification;
    notification.serviceId = service_id;
    notification.widgetId = widget_id;
    notification.entityId = entity_id;
    notification.transactionId = -1;
    // A result without a value is still posted, with the notification's initial value and the
    // result's error, so the pages learn of the failure. bridgeEngineWidget, by contrast, posts
    // nothing without a value.
    if (result.value) {
        notification.value = *result.value;
    }
    notification.state = static_cast<uint32_t>(core_widget->ViewState());
    notification.error = result.error.value_or(ServiceError::none);
    BridgeBroadcaster::post(notification);
}

// Posts one engine widget with its value, state and appendix. A widget that does not exist or is
// of no kind known to CoreBridgeUtility is passed over in silence, which lets bridgeEnginePanel
// walk through a range of ids without knowing which of them carry a value.
void CoreContext::bridgeEngineWidget(QLApp& app, const std::string& service_id, int32_t widget_id,
                                     int32_t panel_id, const std::string& entity_id) const {
    QLWidgetBinder* widget = app.Target(widget_id, panel_id, entity_id);
    if (!exists(widget)) {
        return;
    }
    const std::optional<ServiceValue> value =
        CoreBridgeUtility::getWidgetValue(&app, widget_id, panel_id, entity_id);
    if (!value) {
        return;
    }
    ServiceNotification notification;
    notification.serviceId = service_id;
    notification.widgetId = widget_id;
    notification.entityId = entity_id;
    notification.transactionId = -1;
    notification.value = *value;
    notification.state = static_cast<uint32_t>(widget->ViewState());
    const ServiceValueAppendix appendix =
        CoreBridgeUtility::getAppendix(&app, widget_id, panel_id, entity_id);
    notification.range = appendix.range;
    notification.options = appendix.options;
    notification.defaultValue = appendix.defaultValue;
    notification.error = ServiceError::none;
    BridgeBroadcaster::post(notification);
}

void CoreContext::bridgeEnginePanel(QLApp& app, const std::string& service_id, int32_t panel_id,
                                    const std::string& entity_id) const {
    // A panel that is neither main nor driver is taken for a console, so callers may pass only
    // those three sorts. For a console the loop visits ids 1 to 26, of which 18 are of a known
    // kind, so at most 18 notifications go out.
    const int32_t highest = panel_id == QL2PanelTypeMain          ? kLastRefreshedMainWidget
                            : panel_id == QL2PanelTypeAudioDevice ? kLastRefreshedDriverWidget
                                                                  : kLastRefreshedConsoleWidget;
    for (int32_t widget_id = 1; widget_id <= highest; ++widget_id) {
        // Widget 37 is a value widget in CoreBridgeUtility's table, so without this test a refresh
        // would post it. A change of either skipped widget still goes out when it is reported on
        // its own.
        if (panel_id == QL2PanelTypeMain &&
            (widget_id == kFirstUnrefreshedMainWidget || widget_id == kMessageWidgetId)) {
            continue;
        }
        bridgeEngineWidget(app, service_id, widget_id, panel_id, entity_id);
    }
}

// The service is taken only if its own id equals the one named; a mismatch, a null service or a
// missing service manager is ignored without a report.
void CoreContext::registerService(const std::string& service_id, std::shared_ptr<Service> service) {
    if (m_service_manager && service && service->id() == service_id) {
        m_service_manager->registerService(service);
    }
}

// Replaces the account in the three places that use it: this context, the log sources and the web
// access. They have to change together, or requests and usage events would speak for different
// users. m_account holds the account weakly: once its last owner lets go, runUriCommand answers
// empty text.
void CoreContext::setAccountDataSource(const std::shared_ptr<AccountDataSource>& account) {
    m_account = account;
    if (m_log_sources) {
        m_log_sources->setAccount(account);
    }
    if (m_web_access) {
        m_web_access->initialize(account, m_web_api);
    }
}

std::shared_ptr<Service> CoreContext::getService(const std::string& service_id) const {
    return m_service_manager ? m_service_manager->getService(service_id) : nullptr;
}

std::shared_ptr<WidgetManager> CoreContext::widgetManager(int32_t panel_id) const {
    // find is used because operator[] would add an empty entry for an unknown panel. The map must
    // stay unchanged after the build, as Core offers this look-up to any thread.
    const auto found = m_widget_managers.find(panel_id);
    return found == m_widget_managers.end() ? nullptr : found->second;
}

// This getter and those below give a part to the others by its interface. The answer is empty
// until initialize has made the part, so whoever asks has to test it, and ask again later if it
// came too early.
std::shared_ptr<LifecycleDataSource> CoreContext::lifecycleDataSource() const {
    return m_lifecycle;
}

std::shared_ptr<LifecycleDelegate> CoreContext::lifecycleDelegate() const {
    return m_lifecycle;
}

std::shared_ptr<NavigatorDelegate> CoreContext::navigatorDelegate() const {
    return m_navigator;
}

std::shared_ptr<NavigatorDataSource> CoreContext::navigatorDataSource() const {
    return m_navigator;
}

// The preferences belong to the settings manager, so they are out of reach until that manager is
// made.
std::shared_ptr<PreferencesDataSource> CoreContext::preferencesDataSource() const {
    return m_settings_manager ? m_settings_manager->getPreferences() : nullptr;
}

std::shared_ptr<PreferencesDelegate> CoreContext::preferencesDelegate() const {
    return m_settings_manager ? m_settings_manager->getPreferences() : nullptr;
}

std::shared_ptr<UriDataSource> CoreContext::uriDataSource() const {
    return m_system_store;
}

std::shared_ptr<SettingsManagerDataSource> CoreContext::settingsManagerDataSource() const {
    return m_settings_manager;
}

std::shared_ptr<SettingsManagerDelegate> CoreContext::settingsManagerDelegate() const {
    return m_settings_manager;
}

std::shared_ptr<StudioDataSource> CoreContext::studioDataSource() const {
    return m_studio_manager;
}

std::shared_ptr<ReceptionDataSource> CoreContext::receptionDataSource() const {
    return m_reception;
}

std::shared_ptr<LobbyDataSource> CoreContext::lobbyDataSource() const {
    return m_lobby;
}

std::shared_ptr<LobbyDelegate> CoreContext::lobbyDelegate() const {
    return m_lobby;
}

std::shared_ptr<ReceptionDelegate> CoreContext::receptionDelegate() const {
    return m_reception;
}

std::shared_ptr<RoomEntryHistoryHolderDataSource> CoreContext::roomEntryHistoryHolderDataSource() const {
    // The cast is checked at run time: a holder from a maker that lacks this interface gives an
    // empty pointer, the same answer as having no holder.
    return std::dynamic_pointer_cast<RoomEntryHistoryHolderDataSource>(m_room_entry_history);
}

std::shared_ptr<RoomEntryHistoryHolderDelegate> CoreContext::roomEntryHistoryHolderDelegate() const {
    return std::dynamic_pointer_cast<RoomEntryHistoryHolderDelegate>(m_room_entry_history);
}

std::shared_ptr<ProfileEditorDataSource> CoreContext::profileEditorDataSource() const {
    return m_profile_editor;
}

std::shared_ptr<ProfileEditorDelegate> CoreContext::profileEditorDelegate() const {
    return m_profile_editor;
}

std::shared_ptr<StudioDelegate> CoreContext::studioDelegate() const {
    return m_studio_manager;
}

std::shared_ptr<CommunityDataSource> CoreContext::communityDataSource() const {
    return std::dynamic_pointer_cast<CommunityDataSource>(m_community);
}

std::shared_ptr<CommunityDelegate> CoreContext::communityDelegate() const {
    return std::dynamic_pointer_cast<CommunityDelegate>(m_community);
}

std::shared_ptr<ChatControllerDataSource> CoreContext::chatControllerDataSource() const {
    return m_chat_controller;
}

std::shared_ptr<ChatControllerDelegate> CoreContext::chatControllerDelegate() const {
    return m_chat_controller;
}

std::shared_ptr<LogCreatorDelegate> CoreContext::logCreatorDelegate() const {
    return m_log_creator;
}

std::shared_ptr<ActivityControllerDelegate> CoreContext::activityControllerDelegate() const {
    return m_activity_controller;
}

std::shared_ptr<RecorderDataSource> CoreContext::recorderDataSource() const {
    return m_recorder;
}

std::shared_ptr<RecorderDelegate> CoreContext::recorderDelegate() const {
    return m_recorder;
}

std::shared_ptr<RoomEditorDataSource> CoreContext::roomEditorDataSource() const {
    return std::dynamic_pointer_cast<RoomEditorDataSource>(m_room_editor);
}

std::shared_ptr<RoomEditorDelegate> CoreContext::roomEditorDelegate() const {
    return std::dynamic_pointer_cast<RoomEditorDelegate>(m_room_editor);
}

std::shared_ptr<ToolboxDataSource> CoreContext::toolboxDataSource() const {
    return m_toolbox;
}

std::shared_ptr<ToolboxDelegate> CoreContext::toolboxDelegate() const {
    return m_toolbox;
}

// Connects the context to the main bus. Without a bus nothing is registered, and the core then
// does not react to logins or room events.
void CoreContext::subscribe() {
    const auto main = broadcaster();
    if (!main) {
        return;
    }
    // The handlers capture a weak pointer, so the bus does not keep the context alive, and a
    // notification that arrives after its end finds nothing to lock and returns.
    const std::weak_ptr<CoreContext> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::loginState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        // The payload is null when the notification carries another type, so it is tested together
        // with the context before it is read.
        const auto* state = notification.payload<LoginState>();
        if (!self || state == nullptr || !self->m_lifecycle) {
            return;
        }
        // A logout after a login needs a fresh core: the shell restarts it.
        if (*state == LoginState::loggedOut && self->m_lifecycle->hasLoginContext()) {
            self->m_lifecycle->setAppState(AppState::restartRequired);
        } else if (*state == LoginState::loggedIn) {
            // The store is opened first, so the entry history already belongs to the new user when
            // the downloads and the prepare of the room client start.
            self->loadDependentStore();
            self->downloadForLogin();
            self->prepareRoomClient();
        }
    });
    main->subscribe(weak, Notification::Key::loginProcessingState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<LoginProcessingState>();
        if (!self || state == nullptr || !self->m_lifecycle) {
            return;
        }
        // Without a login context there is no session to leave, so the application state stays as
        // it is.
        if (*state == LoginProcessingState::loggingOut && self->m_lifecycle->hasLoginContext()) {
            self->m_lifecycle->setAppState(AppState::loggingOut);
        }
    });
    main->subscribe(weak, Notification::Key::promotionRegistered, [weak](const Notification& notification) {
        const auto self = weak.lock();
        if (!self || notification.appendix().count(Notification::appendiceGeneralKey) == 0) {
            return;
        }
        if (self->m_activity_controller) {
            (void)self->m_activity_controller->signal(kPresenceSignal, true);
        }
    });
    main->subscribe(weak, Notification::Key::roomEvent, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* event = notification.payload<RoomEventObject>();
        if (!self || event == nullptr) {
            return;
        }
        self->handleRoomNotification(RoomEventObject(*event));
    });
}

// Opens the signed-in user's store and exchanges the entry history with it. When user A is
// followed by user B, A's history is written to A's file, the memory is cleared, B's file is
// opened and B's history is loaded. Nothing changes without an account, a user id, the store
// holder or a settings directory.
void CoreContext::loadDependentStore() {
    const auto account = m_account.lock();
    if (!account || !m_user_stores || m_settings_directory.empty()) {
        return;
    }
    const std::string user_id = account->getUserId();
    if (user_id.empty()) {
        return;
    }
    const auto store = m_user_stores->getRoomEntryStore();
    bool replaced = false;
    // m_store_user_id names the user whose store is open. It is empty at the first login, so
    // nothing is written or cleared then; if the same user signs in again, the store is just
    // opened and read once more.
    if (store && m_room_entry_history && !m_store_user_id.empty() && m_store_user_id != user_id) {
        // What was recorded for the previous user goes into that user's file, and none of it (passwords
        // included) stays for the next one.
        store->setHistoryJson(m_room_entry_history->getHistoryJson(false));
        // Saved before openForUser, while the store still belongs to the previous user; afterwards
        // the same text would end up in the next user's file.
        store->save();
        m_room_entry_history->clear();
        replaced = true;
    }
    // Emptied before the attempt to open: if that fails, no user counts as the store's owner, and
    // the next login does not write the history into a store that was never opened for it.
    m_store_user_id.clear();
    if (m_user_stores->openForUser(m_settings_directory, user_id)) {
        m_store_user_id = user_id;
        if (store && m_room_entry_history) {
            // A store without a history leaves the one in memory as it is, and `replaced` then
            // stays as the block above set it.
            if (const std::optional<std::string> history = store->getHistoryJson()) {
                m_room_entry_history->load(*history);
                replaced = true;
            }
        }
    }
    // A page read the history before the sign-in (empty then): it reads it again now.
    if (replaced && m_reception) {
        m_reception->historyReplaced();
    }
}

// Starts the downloads that need a signed-in user. The results of the calls are not looked at, so
// one that cannot start does not hold back the rest, and a manager that does not exist is passed
// over.
void CoreContext::downloadForLogin() {
    if (m_profile_manager) {
        m_profile_manager->downloadAvatarCatalog();
        m_profile_manager->downloadSpecialAvatarCatalog();
        m_profile_manager->downloadGenreDictionary();
        m_profile_manager->downloadProductDictionary();
        m_profile_manager->downloadPartDictionary();
        m_profile_manager->downloadProfile();
        m_profile_manager->downloadPart();
        m_profile_manager->downloadActivities();
    }
    if (m_lobby) {
        m_lobby->downloadTagDictionary();
    }
    if (m_promotion_holder) {
        m_promotion_holder->fetchPromotion(true);
        m_promotion_holder->fetchSelfPromotion(true);
    }
    if (m_news_provider) {
        m_news_provider->fetchNews(true);
    }
    if (m_ads_provider) {
        m_ads_provider->fetchAds(true);
    }
    if (m_activity_controller) {
        (void)m_activity_controller->signal(kPresenceSignal, true);
    }
}

// Only the service connection matters here, and only when a collaborator wants the IP address
// logged; other room events end at this point.
void CoreContext::handleRoomNotification(const RoomEventObject& event) {
    if (event.kind == RoomEventKind::serviceConnected && m_log_ip_address) {
        m_log_ip_address();
    }
}

// Gives the room client the account and starts its prepare, whose answer comes back through
// roomClientPrepared. Without a room client or an account there is nothing to prepare.
void CoreContext::prepareRoomClient() {
    const auto account = m_account.lock();
    if (!m_room || !account) {
        return;
    }
    // A second login notification during a prepare changes nothing: the running one goes on with
    // the account it was started with.
    if (m_room_preparation.isRunning()) {
        return;
    }
    // The account has to be set before the start, because the prepare runs on its own thread and
    // may need it at once.
    m_room->setAccountDataSource(account);
    doneFinalizing("room client account");
    // Cleared before the start, not after it: the answer may come quickly, and a later reset would
    // wipe out its result.
    m_is_room_prepared = false;
    // The answer can arrive after the context has ended, so the callback holds it weakly and then
    // does nothing.
    const std::weak_ptr<CoreContext> weak = weak_from_this();
    if (m_room_preparation.start(m_room, [weak](bool prepared) {
            if (const auto self = weak.lock()) {
                self->roomClientPrepared(prepared);
            }
        })) {
        doneFinalizing("room client preparing");
    }
}

// The flag is stored before the reception is told, so a reception that asks for it in that call
// sees the new value. A failed prepare is passed on as well, since the reception has been waiting
// for the end of the prepare, not just for its success.
void CoreContext::roomClientPrepared(bool prepared) {
    m_is_room_prepared = prepared;
    doneFinalizing("room client prepare");
    // The reception let nobody enter while the prepare ran.
    if (m_reception) {
        m_reception->roomClientPrepared();
    }
}

// Uses the same weak pointer that subscribe registered with, so it has to run while a shared
// pointer still owns the context.
void CoreContext::unsubscribe() {
    if (const auto main = broadcaster()) {
        main->unsubscribe(weak_from_this());
    }
}

}  // namespace VELTRANO
