#pragma once

#include "CoreContextDataSource.h"
#include "CoreParameter.h"
#include "QLAppDependency.h"
#include "RoomClientPreparation.h"

#include <ApiEnvironment.h>
#include <BroadcastProvider.h>
#include <ChatControllerDependency.h>
#include <IRoomEditor.h>
#include <RoomEditorDependency.h>
#include <IToolbox.h>
#include <NavigationContextDataSource.h>
#include <NavigatorDependency.h>
#include <AdsProvider.h>
#include <NewsProvider.h>
#include <IPromotionHolder.h>
#include <PromotionHolder.h>
#include <IRoomEntryHistoryHolder.h>
#include <LobbyContextDataSource.h>
#include <LobbyDependency.h>
#include <IProfileEditor.h>
#include <ProfileContextDataSource.h>
#include <ProfileEditorDependency.h>
#include <ReceptionDependency.h>
#include <LogUtility.h>
#include <IdSystemDependency.h>
#include <ProfileManagerDependency.h>
#include <RecorderDependency.h>
#include <SettingsManagerContextDataSource.h>
#include <StudioManagerDependency.h>
#include <CommunityDependency.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLApp;
class QLWidgetBinder;

namespace qlwebapi {
class IQLWebApi;
class QLWebApi;
}  // namespace qlwebapi

namespace VELTRANO {

class AccountAccessDelegate;
class AccountDataSource;
class AccountDelegate;
class ActivityController;
class ActivityControllerDelegate;
class AudioHanger;
class CoreLogSources;
class IChatController;
class ICommunity;
class ILobby;
class IProfile;
using IProfileManager = IProfile;
class IReception;
class IRoomEditor;
class IStudioManager;
class IdSystem;
class SignedInUserId;
class ILogContext;
class IVTRoom;
struct RoomEventObject;
class Lifecycle;
class LogContext;
class LogCreator;
class Navigator;
class QLContextDataSource;
class Recorder;
class Service;
class ServiceAudioHanger;
class ServiceBroadcaster;
class ServiceManager;
class SettingsManager;
class SystemStore;
class Toolbox;
class UserDependentStoreHolder;
class WebAccess;

/**
 * The composition root, as far as the core's managers exist: the fourteen panel widget managers, the
 * recorder, the audio-hook mixer, the service manager with the services built so far, the lifecycle, the
 * signed-in user's stores, the toolbox and the bus handlers that drive the lifecycle and open the user's
 * stores at each login.
 * Made empty (by `Core::initialize`) with `std::make_shared`; `initialize` builds it. Main thread.
 */
class CoreContext final : public std::enable_shared_from_this<CoreContext>,
                          public CoreContextDataSource,
                          public QLAppDependency,
                          public RecorderDependency,
                          public RecorderContextDataSource,
                          public SettingsManagerContextDataSource,
                          public ToolboxContextDataSource,
                          public RoomEditorContextDataSource,
                          public RoomEditorDependency,
                          public LobbyDependency,
                          public ReceptionDependency,
                          public LobbyContextDataSource,
                          public NavigatorDependency,
                          public NewsProviderDependency,
                          public AdsProviderDependency,
                          public PromotionProviderDependency,
                          public NavigationContextDataSource,
                          public IdSystemDependency,
                          public ChatControllerDependency,
                          public ProfileManagerDependency,
                          public ProfileEditorDependency,
                          public ProfileContextDataSource,
                          public StudioManagerDependency,
                          public CommunityDependency,
                          public BroadcastProvider {
public:
    /** The service panels, in the order their managers are made. */
    static constexpr int32_t kPanelOrder[] = {26, 17, 18, 19, 20, 21, 22, 25, 15, 16, 23, 24, 27, 28};
    /** The engine's message line: main-panel widget 38, whose value is the message shown. */
    static constexpr int32_t kMessageWidgetId = 38;
    /** The folder of the per-tool files inside the settings directory. */
    static constexpr const char* kToolsFolderName = "tools";

    /**
     * The collaborators whose owners are built elsewhere, made by `initialize` when given: the usage-event
     * log context and the tool services of rows whose managers are not part of this core yet. Empty
     * makers leave their part out. Process-wide, set before the core is built (main thread).
     */
    struct Collaborators {
        /**
         * The identity system, made with the core's web access (its access interface) and the web client
         * it gives each new session token to (none when the core's web client takes no sessions). The
         * core keeps it for its whole run as its account.
         */
        std::function<std::shared_ptr<AccountDataSource>(const std::shared_ptr<AccountAccessDelegate>& access,
                                                         qlwebapi::QLWebApi* session_client)>
            account;
        /** Replaces the usage-event log context the core makes (over the parameter's logger). */
        std::function<std::shared_ptr<ILogContext>()> log_context;
        /**
         * Told each step of the build and of both shut-down phases once it is done, in order ("panel 26",
         * "service manager", ..., "phase 1 lifecycle", ...): the stand-ins' journal. A step that throws
         * stops the build as a failing part would.
         */
        std::function<void(const std::string& step)> step;
        /**
         * Receives the usage-event upload's address and key (desktop platforms only) in the place of
         * `LogUtility::configure`.
         */
        std::function<void(const LogConfig&)> configure_usage_log;
        /**
         * Writes the machine's IPv4 and then IPv6 address to the internal log once the room service is
         * connected: the environment checker's work, which lives above the core, so the program gives it
         * (it must not block the main thread). Empty: no address lines.
         */
        std::function<void()> log_ip_address;
        std::map<std::string,
                 std::function<std::shared_ptr<Service>(const std::shared_ptr<ServiceBroadcaster>&,
                                                        const std::shared_ptr<ServiceAudioHanger>&)>>
            services;
        /**
         * Makers of the managers whose owners are not part of this core yet, each given its construction's
         * configuration; an empty maker (or an empty answer) leaves its manager out. The activity
         * controller's replaces the core's own.
         */
        struct Managers {
            std::function<std::shared_ptr<IProfileManager>()> profile;
            std::function<std::shared_ptr<ILobby>()> lobby;
            std::function<std::shared_ptr<IRoomEditor>()> room_editor;
            std::function<std::shared_ptr<IRoomEntryHistoryHolder>(const RoomEntryHistoryConfig&)>
                entry_history;
            std::function<std::shared_ptr<IReception>()> reception;
            std::function<std::shared_ptr<ICommunity>()> community;
            std::function<std::shared_ptr<IChatController>()> chat;
            std::function<std::shared_ptr<IStudioManager>()> studio;
            std::function<std::shared_ptr<INewsProvider>(const NewsProvider::Config&)> news;
            std::function<std::shared_ptr<IAdsProvider>(const AdsProvider::Config&)> ads;
            std::function<std::shared_ptr<IPromotionHolder>(const PromotionHolderConfig&)> promotion;
            std::function<std::shared_ptr<ActivityControllerDelegate>(std::uint64_t interval_ms)> activity;
        } managers;
    };
    static void setCollaborators(Collaborators collaborators);

    /**
     * The usage-event upload of a desktop platform: the production address and key in the production
     * environment, the development ones in any other (`LogUtility::deploymentConfig`); none for a
     * platform that is not a desktop (or unset).
     */
    static std::optional<LogConfig> usageLogConfig(const std::optional<Platform>& platform,
                                                   ApiEnvironment environment);

    CoreContext() = default;
    ~CoreContext() override;
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;
    CoreContext(CoreContext&&) = delete;
    CoreContext& operator=(CoreContext&&) = delete;

    /**
     * Builds the core: first the web access (the managers' way to the web service, over the engine's web
     * client, else the process-wide one) and the identity system made with it, which the web access then
     * reads the session token of; its bus subscriptions (keys 1, 2), the panel managers in `kPanelOrder` with
     * the engine of `ql_context`, the recorder (recording into the parameter's record directory, or the
     * user's recordings folder when it gives none), the audio-hook mixer, the service manager and its
     * services, the lifecycle, the per-user store holder, the toolbox ("tool_window.json" in the settings
     * directory), the system store after the service manager, the settings manager (with panels 15
     * and 16 and the engine, loading the settings files) after the lifecycle; the stored settings are
     * restored into the engine, the application state becomes 1 and the internal log gets "Initialized"
     * with the platform key, the OS version and the application version. A second call does nothing.
     */
    void initialize(const CoreParameter& parameter, const std::shared_ptr<QLContextDataSource>& ql_context);

    /**
     * First a room client prepare still running gives up and its thread ends (its answer is dropped);
     * application state 4; the user's stores are saved; then the toolbox, the settings manager (which
     * saves the engine's settings), the lifecycle and the service manager are finalised; last it leaves
     * the bus; last the web access ends. Each step only for an object that exists, so a partly built core
     * finalises.
     */
    void finalizePhase1();

    /**
     * After the engine went: the room client loses its event receiver and data sources and cleans up;
     * then the process's room client ends (always).
     */
    void finalizePhase2();

    /** The login step: the identity system the core made reads "id.json" and signs in when it may. */
    void login();
    void save();

    /** A page message (Base64 JSON command) for the service manager; nothing before `initialize`. */
    void request(const std::string& command, const std::string& tool_id);

    /** No URI command is understood yet: always "". */
    std::string runUriCommand(const std::string& uri);

    /** The log context's account log id; "" without a log context. */
    std::string getLogId() const;

    /**
     * Turns one changed engine widget into service notifications for the tool pages. The main panel's
     * message widget (`kMessageWidgetId`) drives the session state: 5 joining, 6 in session. A core
     * widget (panels 15 to 28) is posted as {service of the panel, widget, entity, -1, value, view state,
     * error}. An engine widget with a value of a known kind (`CoreBridgeUtility`) is posted as {service
     * of its panel, widget, entity, -1, value, view state, appendix, none}; widget -1 of panel 0
     * refreshes the main panel (1 to 76 without 37 and 38) and then the audio-driver panel (1 to 16),
     * widget -1 of panel 1 or of a console refreshes that panel. Nothing happens without an engine or
     * widget.
     */
    void bridgeWidgetNotification(QLApp* app, int widget_id, int panel_id, const std::string& entity_id);

    /**
     * Adds a service made outside the service manager's own set (replacing one of the same id, which
     * must equal `service_id`); nothing before `initialize`.
     */
    void registerService(const std::string& service_id, std::shared_ptr<Service> service);

    /**
     * Replaces the account's read side (the identity system made at `initialize`, if any): its user id
     * names the folder of the per-user stores at each login, and the web access reads its token. Held
     * weakly.
     */
    void setAccountDataSource(const std::shared_ptr<AccountDataSource>& account);

    /** The account's write side (login page address), until the identity system is part of the core.
     *  Held weakly. */
    void setAccountDelegate(const std::shared_ptr<AccountDelegate>& account) { m_account_delegate = account; }
    /** The account's write side; empty while there is none. */
    std::shared_ptr<AccountDelegate> accountDelegate() const override { return m_account_delegate.lock(); }

    // CoreContextDataSource: the news, ads and promotions of the News service.
    std::shared_ptr<NewsProviderDataSource> newsProviderDataSource() const override {
        return m_news_provider;
    }
    std::shared_ptr<NewsProviderDelegate> newsProviderDelegate() const override { return m_news_provider; }
    std::shared_ptr<AdsProviderDataSource> adsProviderDataSource() const override { return m_ads_provider; }
    std::shared_ptr<AdsProviderDelegate> adsProviderDelegate() const override { return m_ads_provider; }
    std::shared_ptr<PromotionHolderDataSource> promotionHolderDataSource() const override {
        return m_promotion_holder;
    }
    std::shared_ptr<PromotionHolderDelegate> promotionHolderDelegate() const override {
        return m_promotion_holder;
    }

    /** True once `initialize` has built the core. */
    bool isInitialized() const { return m_initialized; }

    /** The service id that owns a panel's widgets (1 audio device, 2 to 13 console, 15 to 28 their own,
     *  anything else system). */
    static std::string serviceIdOfPanel(int32_t panel_id);

    std::shared_ptr<Toolbox> toolbox() const { return m_toolbox; }
    std::shared_ptr<Navigator> navigator() const { return m_navigator; }
    std::shared_ptr<Lifecycle> lifecycle() const { return m_lifecycle; }
    std::shared_ptr<ServiceManager> serviceManager() const { return m_service_manager; }
    std::shared_ptr<UserDependentStoreHolder> userDependentStoreHolder() const { return m_user_stores; }
    std::shared_ptr<AudioHanger> audioHanger() const { return m_audio_hanger; }
    std::shared_ptr<SystemStore> systemStore() const { return m_system_store; }
    std::shared_ptr<SettingsManager> settingsManager() const { return m_settings_manager; }
    std::shared_ptr<IVTRoom> roomClient() const { return m_room; }
    std::shared_ptr<ILogContext> logContext() const { return m_log_context; }
    /** The managers' access to the web service; empty before `initialize`. */
    std::shared_ptr<WebAccess> webAccess() const { return m_web_access; }
    /**
     * Whether the room client accepted the signed-in account's connection (`prepare`) at the last login;
     * false while that prepare still runs.
     */
    bool isRoomClientPrepared() const { return m_is_room_prepared; }
    /** Whether the login's prepare of the room client still runs (its answer is not on the main thread
     *  yet). Also the reception's: no room is entered meanwhile. */
    bool isRoomClientPreparing() const override { return m_room_preparation.isRunning(); }

    /**
     * The room client's event receiver: runs on the client's threads and only re-posts the event as
     * key 29 onto the main thread; false, posting nothing, for an event without owner.
     */
    static bool receiveRoomEvent(RoomEventObject& event);
    /** The start parameters `initialize` was given. */
    const CoreParameter& parameter() const { return m_parameter; }

    // CoreContextDataSource
    std::shared_ptr<Service> getService(const std::string& service_id) const override;
    std::shared_ptr<WidgetManager> widgetManager(int32_t panel_id) const override;
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override;
    /** Also the recorder's (`RecorderDependency`): one studio for both. */
    std::shared_ptr<StudioDataSource> studioDataSource() const override;

    // RecorderDependency (also the Navigation service's).
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override;
    /** The core's usage events of user operations; empty before `initialize`. */
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override;

    // NavigationContextDataSource: the navigator; empty before `initialize`.
    std::shared_ptr<NavigatorDataSource> navigatorDataSource() const override;

    // NavigatorDependency: the system store and the settings manager's preferences.
    std::shared_ptr<SystemDataSource> systemDataSource() const override;
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override;
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override;

    // RecorderContextDataSource: empty before `initialize`.
    std::shared_ptr<RecorderDataSource> recorderDataSource() const override;
    std::shared_ptr<RecorderDelegate> recorderDelegate() const override;

    // ToolboxContextDataSource: empty before `initialize`.
    std::shared_ptr<ToolboxDataSource> toolboxDataSource() const override;
    std::shared_ptr<ToolboxDelegate> toolboxDelegate() const override;

    // RoomEditorContextDataSource: empty while the room editor built is none or only a stand-in.
    std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const override;
    std::shared_ptr<RoomEditorDelegate> roomEditorDelegate() const override;

    // LobbyContextDataSource and ReceptionDependency: the lobby, the reception and the entry history;
    // empty while the one built is none or a stand-in without that side.
    std::shared_ptr<LobbyDataSource> lobbyDataSource() const override;
    std::shared_ptr<LobbyDelegate> lobbyDelegate() const override;
    std::shared_ptr<ReceptionDelegate> receptionDelegate() const override;
    std::shared_ptr<RoomEntryHistoryHolderDataSource> roomEntryHistoryHolderDataSource() const override;
    std::shared_ptr<RoomEntryHistoryHolderDelegate> roomEntryHistoryHolderDelegate() const override;
    /** The profile editor (also the "ProfileEditor" service's, `ProfileContextDataSource`). */
    std::shared_ptr<ProfileEditorDataSource> profileEditorDataSource() const override;
    std::shared_ptr<ProfileEditorDelegate> profileEditorDelegate() const override;

    // QLAppDependency (and SettingsManagerContextDataSource): the managers not built yet answer empty.
    /** The system store. */
    std::shared_ptr<UriDataSource> uriDataSource() const override;
    std::shared_ptr<SettingsManagerDataSource> settingsManagerDataSource() const override;
    std::shared_ptr<SettingsManagerDelegate> settingsManagerDelegate() const override;
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override;
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return m_account.lock(); }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override;
    std::shared_ptr<ProfileDelegate> profileDelegate() const override;
    std::shared_ptr<ReceptionDataSource> receptionDataSource() const override;
    std::shared_ptr<StudioDelegate> studioDelegate() const override;
    std::shared_ptr<ActivityControllerDelegate> activityControllerDelegate() const override;

    // StudioManagerDependency: the community's sides when the manager made has them (the reception's are
    // above), and the chat controller's.
    std::shared_ptr<CommunityDataSource> communityDataSource() const override;
    std::shared_ptr<CommunityDelegate> communityDelegate() const override;
    std::shared_ptr<ChatControllerDataSource> chatControllerDataSource() const override;
    std::shared_ptr<ChatControllerDelegate> chatControllerDelegate() const override;

    // IdSystemDependency: the log context and the engine; the system store, profile, navigator and log
    // creator as above.
    std::shared_ptr<ILogContext> logContextDelegate() const override { return m_log_context; }
    QLApp* engine() const override { return m_app; }

private:
    void subscribe();
    void unsubscribe();
    /**
     * Opens the signed-in user's stores in the folder named by the user id. When the user changed, the
     * history in memory is first written into the previous user's store, saved and emptied, so that no
     * entry or password of one user reaches another's file.
     */
    void loadDependentStore();
    /**
     * Gives the room client the signed-in account and starts connecting it to the room service on the
     * preparation's thread (the prepare blocks until the service answered); its answer is applied on the
     * main thread. Nothing while an earlier login's prepare still runs: its answer stands for both.
     */
    void prepareRoomClient();
    /** The prepare's answer, on the main thread. */
    void roomClientPrepared(bool prepared);
    /** Builds the managers of rooms, people, the studio, news, ads and promotions, in their order. */
    void buildManagers(const Collaborators::Managers& makers);
    /** Ends those that have an end, in the shut-down's order. */
    void finalizeManagers();
    /** A room event on the main thread: an established room-service connection logs the addresses. */
    void handleRoomNotification(const RoomEventObject& event);
    /** The login's downloads: profile, tags, promotions, news, ads, then the presence signal. */
    void downloadForLogin();
    /** Posts one engine widget's notification when it carries a value of a known kind. */
    void bridgeEngineWidget(QLApp& app, const std::string& service_id, int32_t widget_id, int32_t panel_id,
                            const std::string& entity_id) const;
    /** Posts the widgets of a whole engine panel: main 1 to 76 without 37, 38; driver 1 to 16; a
     *  console 1 to 26. */
    void bridgeEnginePanel(QLApp& app, const std::string& service_id, int32_t panel_id,
                           const std::string& entity_id) const;
    /** Posts a core widget's notification. */
    static void bridgeCoreWidget(const QLWidgetBinder& widget, const std::string& service_id,
                                 int32_t widget_id, const std::string& entity_id);

    /** Tells the step journal, if any, that `step` is done. */
    void done(const std::string& step) const;
    /** The same for a step of the shut-down or of a bus handler, which goes on whatever the journal does. */
    void doneFinalizing(const std::string& step) const noexcept;

    bool m_initialized = false;
    std::function<void(const std::string&)> m_step;
    std::shared_ptr<WebAccess> m_web_access;
    qlwebapi::IQLWebApi* m_web_api = nullptr;
    /** The identity system the core made; `m_account` reads it unless another account replaced it. */
    std::shared_ptr<AccountDataSource> m_id_system;
    std::string m_settings_directory;
    std::map<int32_t, std::shared_ptr<WidgetManager>> m_widget_managers;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<AudioHanger> m_audio_hanger;
    std::shared_ptr<ServiceManager> m_service_manager;
    std::shared_ptr<SystemStore> m_system_store;
    std::shared_ptr<Lifecycle> m_lifecycle;
    std::shared_ptr<SettingsManager> m_settings_manager;
    CoreParameter m_parameter;
    std::shared_ptr<ILogContext> m_log_context;
    /** The log context the core made (none when a collaborator's replaced it): initialised and finalised. */
    std::shared_ptr<LogContext> m_own_log_context;
    std::shared_ptr<CoreLogSources> m_log_sources;
    std::shared_ptr<LogCreator> m_log_creator;
    std::shared_ptr<ActivityControllerDelegate> m_activity_controller;
    std::shared_ptr<IProfileManager> m_profile_manager;
    std::shared_ptr<ILobby> m_lobby;
    std::shared_ptr<IRoomEditor> m_room_editor;
    std::shared_ptr<IRoomEntryHistoryHolder> m_room_entry_history;
    std::shared_ptr<IReception> m_reception;
    /** The user whose folder the per-user stores were last opened in; "" while none was. */
    std::string m_store_user_id;
    std::shared_ptr<IProfileEditor> m_profile_editor;
    std::shared_ptr<ICommunity> m_community;
    std::shared_ptr<IChatController> m_chat_controller;
    std::shared_ptr<IStudioManager> m_studio_manager;
    std::shared_ptr<INewsProvider> m_news_provider;
    std::shared_ptr<IAdsProvider> m_ads_provider;
    std::shared_ptr<IPromotionHolder> m_promotion_holder;
    std::function<void()> m_log_ip_address;
    std::shared_ptr<IVTRoom> m_room;
    bool m_is_room_prepared = false;
    /** Declared after the room client: it ends (and its thread with it) before the room client goes. */
    RoomClientPreparation m_room_preparation;
    std::shared_ptr<UserDependentStoreHolder> m_user_stores;
    std::shared_ptr<Toolbox> m_toolbox;
    std::shared_ptr<Navigator> m_navigator;
    std::weak_ptr<AccountDataSource> m_account;
    std::weak_ptr<AccountDelegate> m_account_delegate;
    /** The identity system made here when no maker was given (the account's own, finalised here). */
    std::shared_ptr<IdSystem> m_own_id_system;
    std::shared_ptr<SignedInUserId> m_user_id;
    QLApp* m_app = nullptr;
};

}  // namespace VELTRANO
