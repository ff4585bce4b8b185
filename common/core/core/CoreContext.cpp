#include "CoreContext.h"

#include <AccountDataSource.h>
#include <AccountDelegate.h>
#include <AudioHanger.h>
#include <BridgeBroadcaster.h>
#include <Broadcaster.h>
#include <CoreBridgeUtility.h>
#include <CoreWidget.h>
#include <IdSystem.h>
#include <Identifier.h>
#include <Lifecycle.h>
#include <PanelWidgetManagers.h>
#include <PathUtility.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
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
#include <Toolbox.h>
#include <UserDependentStoreHolder.h>

#include <mutex>
#include <utility>

namespace VELTRANO {

/** The signed-in user's id, as the profile manager will keep it. Any thread. */
class SignedInUserId final : public ProfileDataSource, public ProfileDelegate {
public:
    std::optional<UserProperty> getProfile() const override { return std::nullopt; }
    std::optional<Avatar> getAvatar() const override { return std::nullopt; }
    std::optional<PartParameter> getPartParameter() const override { return std::nullopt; }
    std::string getUserId() const override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_user_id;
    }
    void setUserId(const std::string& user_id) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_user_id = user_id;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_user_id;
};

namespace {

constexpr int kJoiningMessage = 5;
constexpr int kInSessionMessage = 6;
// The message line and the one above it are not widgets a page shows on a refresh.
constexpr int kFirstUnrefreshedMainWidget = 37;
// The widgets a whole-panel refresh reads.
constexpr int32_t kLastRefreshedMainWidget = 76;
constexpr int32_t kLastRefreshedDriverWidget = 16;
constexpr int32_t kLastRefreshedConsoleWidget = 26;

/** The engine answers an address that names no widget with its one undefined widget. */
bool exists(const QLWidgetBinder* widget) {
    return widget != nullptr && widget != QLAppWidgetUndefined();
}

bool isEngineService(const std::string& service_id) {
    return service_id == Identifier::Service::audioDevice || service_id == Identifier::Service::console ||
           service_id == Identifier::Service::environment || service_id == Identifier::Service::system;
}

std::mutex& collaboratorsMutex() {
    static std::mutex mutex;
    return mutex;
}

CoreContext::Collaborators& collaborators() {
    static CoreContext::Collaborators given;
    return given;
}

}  // namespace

void CoreContext::setCollaborators(Collaborators given) {
    std::lock_guard<std::mutex> lock(collaboratorsMutex());
    collaborators() = std::move(given);
}

CoreContext::~CoreContext() = default;

void CoreContext::initialize(const CoreParameter& parameter,
                             const std::shared_ptr<QLContextDataSource>& ql_context) {
    if (m_initialized) {
        return;
    }
    QLApp* app = ql_context ? ql_context->qlApp() : nullptr;
    Collaborators given;
    {
        std::lock_guard<std::mutex> lock(collaboratorsMutex());
        given = collaborators();
    }
    m_step = given.step;
    // The web access comes first: every manager reaches the web service through it.
    m_web_access = std::make_shared<WebAccess>();
    m_web_api = ql_context && ql_context->qlWebApi() != nullptr ? ql_context->qlWebApi()
                                                                : qlwebapi::getQLWebApiInstance().get();
    if (given.account) {
        m_id_system = given.account(m_web_access, dynamic_cast<qlwebapi::QLWebApi*>(m_web_api));
        m_account = m_id_system;
        if (const auto delegate = std::dynamic_pointer_cast<AccountDelegate>(m_id_system)) {
            m_account_delegate = delegate;
        }
    }
    m_web_access->initialize(m_id_system, m_web_api);
    done("web access");
    if (m_id_system) {
        done("account");
    }
    subscribe();
    done("bus");
    m_parameter = parameter;

    const std::shared_ptr<CoreContextDataSource> self = shared_from_this();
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
    m_service_manager->initialize(m_settings_directory.empty()
                                      ? std::string()
                                      : PathUtility::combine(m_settings_directory, kToolsFolderName),
                                  self, ql_context, m_audio_hanger);
    done("service manager");
    m_system_store = std::make_shared<SystemStore>(m_parameter);
    done("system store");

    m_lifecycle = std::make_shared<Lifecycle>(widgetManager(QL2PanelTypeLifecycle));
    m_lifecycle->initialize();
    done("lifecycle");
    m_settings_manager = std::make_shared<SettingsManager>(widgetManager(QL2PanelTypeSettings), app);
    if (!m_settings_directory.empty()) {
        m_settings_manager->initialize(m_settings_directory, widgetManager(QL2PanelTypePreferences));
    }
    done("settings manager");
    m_user_stores = std::make_shared<UserDependentStoreHolder>();
    done("user stores");

    // The identity system, unless a maker gave the account: made once the lifecycle and the system store
    // exist, which it reaches on every call.
    m_app = app;
    if (!given.account) {
        m_user_id = std::make_shared<SignedInUserId>();
        m_own_id_system = std::make_shared<IdSystem>(
            std::static_pointer_cast<IdSystemDependency>(shared_from_this()), m_web_access,
            widgetManager(QL2PanelTypeAccount), dynamic_cast<qlwebapi::QLWebApi*>(m_web_api));
        m_own_id_system->initialize(
            m_settings_directory.empty()
                ? std::string()
                : PathUtility::combine(m_settings_directory, IdSystem::kIdSettingsFileName),
            m_system_store->getWebApiUri());
        m_id_system = m_own_id_system;
        m_account = m_own_id_system;
        m_account_delegate = m_own_id_system;
        m_web_access->initialize(m_own_id_system, m_web_api);
        done("account");
    }

    // The usage-event upload, on desktop platforms only, for the launch's web-service environment.
    const std::optional<UsageLogConfig> usage_log =
        usageLogConfig(m_parameter.platform, LaunchSystem::shared().getWebApiEnvironment());
    if (usage_log && given.configure_usage_log) {
        given.configure_usage_log(*usage_log);
        done("usage log");
    }
    if (given.log_context) {
        m_log_context = given.log_context();
        done("log context");
    }

    // The room client asks for token refreshes on the main bus: the bus must be attached first.
    BroadcasterRoomTokenBus::attachMainBroadcaster();
    m_room = createIVTRoomInstance();
    if (m_room) {
        m_room->setURIDataSource(m_system_store);
        m_room->addRoomEventReceiver(RoomEventReceiver(&CoreContext::receiveRoomEvent), this);
        done("room client");
    }

    m_toolbox = std::make_shared<Toolbox>(widgetManager(QL2PanelTypeToolbox));
    m_toolbox->initialize(parameter.settings_directory.empty()
                              ? std::string()
                              : PathUtility::combine(parameter.settings_directory, "tool_window.json"));
    done("toolbox");

    if (app != nullptr) {
        app->SetCoreContext(shared_from_this(), m_log_context, m_room, m_room);
    }
    m_initialized = true;
    m_settings_manager->restoreSettings();
    done("settings restored");
    m_lifecycle->setAppState(AppState::running);
    done("running");

    const Version version = parameter.application_version.value_or(Version());
    addILog("Initialized",
            std::map<std::string, std::string>{
                {"platform", parameter.platform ? PlatformUtility::key(*parameter.platform) : std::string()},
                {"osVersion", parameter.os_version},
                {"appVersion", version.string()}},
            IVTInternalLog::OTHER, IVTInternalLog::INFO);
    done("Initialized");
}

void CoreContext::done(const std::string& step) const {
    if (m_step) {
        m_step(step);
    }
}

void CoreContext::doneFinalizing(const std::string& step) const noexcept {
    try {
        done(step);
    } catch (...) {
        // A shut-down runs to its end whatever the journal does.
    }
}

void CoreContext::finalizePhase1() {
    if (m_lifecycle) {
        m_lifecycle->setAppState(AppState::quitting);
        doneFinalizing("phase 1 quitting");
    }
    if (m_log_context) {
        m_log_context->flushLogs();
        doneFinalizing("phase 1 log flushed");
    }
    if (m_user_stores) {
        m_user_stores->finalize();
        doneFinalizing("phase 1 user stores");
    }
    if (m_toolbox) {
        m_toolbox->finalize();
        doneFinalizing("phase 1 toolbox");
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
    if (m_own_id_system) {
        // No login result reaches the account from here on.
        m_own_id_system->finalize();
        doneFinalizing("phase 1 account");
    }
    unsubscribe();
    doneFinalizing("phase 1 bus");
    if (m_web_access) {
        m_web_access->finalize();
        doneFinalizing("phase 1 web access");
    }
}

void CoreContext::finalizePhase2() {
    if (m_room) {
        m_room->delRoomEventReceiver(RoomEventReceiver(&CoreContext::receiveRoomEvent));
        m_room->setURIDataSource({});
        m_room->setAccountDataSource({});
        m_room->cleanUp();
        m_room.reset();
        doneFinalizing("phase 2 room client");
    }
    finalizeIVTRoomInstance();
    doneFinalizing("phase 2 room instance");
}

std::optional<UsageLogConfig> CoreContext::usageLogConfig(const std::optional<Platform>& platform,
                                                          ApiEnvironment environment) {
    if (!platform || !PlatformUtility::isDesktop(*platform)) {
        return std::nullopt;
    }
    if (environment == ApiEnvironment::prod) {
        return UsageLogConfig{UriConfig::EventLog::Desktop::productionUri(),
                              qlconstparam::GetParam("desktop_evtlog_api_key_prod")};
    }
    return UsageLogConfig{UriConfig::EventLog::Desktop::developmentUri(),
                          qlconstparam::GetParam("desktop_evtlog_api_key_dev")};
}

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

void CoreContext::login() {
    if (m_own_id_system) {
        m_own_id_system->load();
    }
}

std::shared_ptr<ProfileDataSource> CoreContext::profileDataSource() const {
    return m_user_id;
}

std::shared_ptr<ProfileDelegate> CoreContext::profileDelegate() const {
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

std::string CoreContext::runUriCommand(const std::string& /*uri*/) {
    return std::string();
}

std::string CoreContext::getLogId() const {
    return std::string();
}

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

void CoreContext::bridgeWidgetNotification(QLApp* app, int widget_id, int panel_id,
                                           const std::string& entity_id) {
    if (app == nullptr) {
        return;
    }
    QLWidgetBinder* widget = app->Target(widget_id, panel_id, std::string());
    if (!exists(widget)) {
        return;
    }
    if (widget_id == kMessageWidgetId && panel_id == QL2PanelTypeMain && m_lifecycle) {
        const int message = widget->Value();
        if (message == kJoiningMessage) {
            m_lifecycle->setSessionState(SessionState::joining);
        } else if (message == kInSessionMessage) {
            m_lifecycle->setSessionState(SessionState::inSession);
        }
    }
    const std::string service_id = serviceIdOfPanel(panel_id);
    if (!isEngineService(service_id)) {
        bridgeCoreWidget(*widget, service_id, widget_id, entity_id);
        return;
    }
    if (widget_id != -1) {
        bridgeEngineWidget(*app, service_id, widget_id, panel_id, entity_id);
    } else if (panel_id == QL2PanelTypeMain) {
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
    if (result.value) {
        notification.value = *result.value;
    }
    notification.state = static_cast<uint32_t>(core_widget->ViewState());
    notification.error = result.error.value_or(ServiceError::none);
    BridgeBroadcaster::post(notification);
}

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
    const int32_t highest = panel_id == QL2PanelTypeMain          ? kLastRefreshedMainWidget
                            : panel_id == QL2PanelTypeAudioDevice ? kLastRefreshedDriverWidget
                                                                  : kLastRefreshedConsoleWidget;
    for (int32_t widget_id = 1; widget_id <= highest; ++widget_id) {
        if (panel_id == QL2PanelTypeMain &&
            (widget_id == kFirstUnrefreshedMainWidget || widget_id == kMessageWidgetId)) {
            continue;
        }
        bridgeEngineWidget(app, service_id, widget_id, panel_id, entity_id);
    }
}

void CoreContext::registerService(const std::string& service_id, std::shared_ptr<Service> service) {
    if (m_service_manager && service && service->id() == service_id) {
        m_service_manager->registerService(service);
    }
}

void CoreContext::setAccountDataSource(const std::shared_ptr<AccountDataSource>& account) {
    m_account = account;
    if (m_web_access) {
        m_web_access->initialize(account, m_web_api);
    }
}

std::shared_ptr<Service> CoreContext::getService(const std::string& service_id) const {
    return m_service_manager ? m_service_manager->getService(service_id) : nullptr;
}

std::shared_ptr<WidgetManager> CoreContext::widgetManager(int32_t panel_id) const {
    const auto found = m_widget_managers.find(panel_id);
    return found == m_widget_managers.end() ? nullptr : found->second;
}

std::shared_ptr<LifecycleDataSource> CoreContext::lifecycleDataSource() const {
    return m_lifecycle;
}

std::shared_ptr<LifecycleDelegate> CoreContext::lifecycleDelegate() const {
    return m_lifecycle;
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
    return nullptr;
}

std::shared_ptr<RecorderDataSource> CoreContext::recorderDataSource() const {
    return m_recorder;
}

std::shared_ptr<RecorderDelegate> CoreContext::recorderDelegate() const {
    return m_recorder;
}

void CoreContext::subscribe() {
    const auto main = broadcaster();
    if (!main) {
        return;
    }
    const std::weak_ptr<CoreContext> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::loginState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<LoginState>();
        if (!self || state == nullptr || !self->m_lifecycle) {
            return;
        }
        // A logout after a login needs a fresh core: the shell restarts it.
        if (*state == LoginState::loggedOut && self->m_lifecycle->hasLoginContext()) {
            self->m_lifecycle->setAppState(AppState::restartRequired);
        } else if (*state == LoginState::loggedIn) {
            self->loadDependentStore();
            self->prepareRoomClient();
        }
    });
    main->subscribe(weak, Notification::Key::loginProcessingState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<LoginProcessingState>();
        if (!self || state == nullptr || !self->m_lifecycle) {
            return;
        }
        if (*state == LoginProcessingState::loggingOut && self->m_lifecycle->hasLoginContext()) {
            self->m_lifecycle->setAppState(AppState::loggingOut);
        }
    });
}

void CoreContext::loadDependentStore() {
    const auto account = m_account.lock();
    if (!account || !m_user_stores || m_settings_directory.empty()) {
        return;
    }
    const std::string user_id = account->getUserId();
    if (user_id.empty()) {
        return;
    }
    m_user_stores->openForUser(m_settings_directory, user_id);
}

void CoreContext::prepareRoomClient() {
    const auto account = m_account.lock();
    if (!m_room || !account) {
        return;
    }
    m_room->setAccountDataSource(account);
    m_is_room_prepared = m_room->prepare();
}

void CoreContext::unsubscribe() {
    if (const auto main = broadcaster()) {
        main->unsubscribe(weak_from_this());
    }
}

}  // namespace VELTRANO
