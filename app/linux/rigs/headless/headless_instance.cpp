#include "headless_instance.h"

#include "alarm_sounds.h"
#include "headless_widgets.h"

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>
#include <QLApp.h>
#include <QLAudioDriverConfig.h>
#include <QLWidgetID.h>

#include <AudioSettings.h>
#include <EngineSettings.h>
#include <RoomProperty.h>
#include <StandinCoreContext.h>
#include <StandinLogContext.h>
#include <StandinStudioManager.h>
#include <StandinUriDataSource.h>
#include <TestAccount.h>
#include <TestRoomService.h>

#include <filesystem>
#include <utility>

namespace VELTRANO::Headless {

namespace {

using namespace MainWidget;
// A room of the test service takes this many members when its owner sets no capacity.
constexpr std::int32_t kRoomCapacity = 5;
// Shared by all the alarm sounds below, so they differ only in frequency and sample rate.
constexpr double kAlarmAmplitude = 0.5;

// An input kind other than tone or wav becomes silence. The tone frequency and the file path are
// copied whatever the kind is.
QLAppDrvStandin::Options driverOptions(const HeadlessInstance::Setup& setup) {
    QLAppDrvStandin::Options options;
    const InputChoice& input = setup.options.input;
    options.input = input.kind == InputChoice::Kind::tone  ? QLAppDrvStandin::Input::tone
                    : input.kind == InputChoice::Kind::wav ? QLAppDrvStandin::Input::wav
                                                           : QLAppDrvStandin::Input::silence;
    options.tone_hz = input.tone_hz;
    options.input_wav = input.wav_path;
    options.output_wav = setup.options.output_wav;
    // The same flag goes to the engine as hand_to_core in start(), so driver and engine agree on
    // which instance is the primary one.
    options.hands_over_record = setup.is_primary;
    return options;
}

// Computes the alarm sounds instead of loading files, each once at 44100 Hz and once at 48000 Hz.
QL2InitParams initParams() {
    QL2InitParams params;
    params.resAlertError44KHzWAV = sineWaveFile(44100, kErrorAlarmHz, kAlarmSeconds, kAlarmAmplitude);
    params.resAlertError48KHzWAV = sineWaveFile(48000, kErrorAlarmHz, kAlarmSeconds, kAlarmAmplitude);
    params.resAlertJoin44KHzWAV = sineWaveFile(44100, kJoinAlarmHz, kAlarmSeconds, kAlarmAmplitude);
    params.resAlertJoin48KHzWAV = sineWaveFile(48000, kJoinAlarmHz, kAlarmSeconds, kAlarmAmplitude);
    params.resAlertLoss44KHzWAV = sineWaveFile(44100, kLossAlarmHz, kAlarmSeconds, kAlarmAmplitude);
    params.resAlertLoss48KHzWAV = sineWaveFile(48000, kLossAlarmHz, kAlarmSeconds, kAlarmAmplitude);
    // The shell leaves the web service's address to the launch option or the built-in default.
    params.webApiBaseUri = std::string();
    return params;
}

// Gives 0 for hidden, 1 for shown but disabled and 2 for shown and enabled. Hidden is tested
// first, so a widget that is hidden yet enabled still gives 0.
int viewStateOf(QL2WidgetModel& handle) {
    if (handle.isHidden()) {
        return 0;
    }
    return handle.isEnabled() ? 2 : 1;
}

}  // namespace

// Only stores its arguments; nothing is opened before start(). The clock behind msSinceStart()
// begins here, so that time includes the start itself.
HeadlessInstance::HeadlessInstance(Setup setup, std::shared_ptr<TestRoom::TestRoomService> service)
    : m_setup(std::move(setup)), m_service(std::move(service)), m_started(std::chrono::steady_clock::now()) {}

// Covers a caller that never called shutDown() and an instance whose start() failed half-way;
// after an explicit shutDown() it does nothing.
HeadlessInstance::~HeadlessInstance() {
    shutDown();
}

// Call once. On false the reason is in *error and the parts built so far stay in their members,
// where shutDown() finds them.
bool HeadlessInstance::start(ChangeSink sink, std::string* error) {
    m_sink = std::move(sink);
    const InstanceOptions& options = m_setup.options;
    std::error_code ec;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(options.folder, ec);
    if (ec) {
        *error = "cannot make the folder " + options.folder + ": " + ec.message();
        return false;
    }
    m_driver = std::make_unique<QLAppDrvStandin>(driverOptions(m_setup));
    QL2AppModelParts parts;
    QLAppDrvStandin* driver = m_driver.get();
    // The engine works with a bare pointer; m_driver owns the driver and is not released before
    // the instance itself goes.
    parts.audio_driver = [driver]() -> IQLAppAudioDriver* { return driver; };
    // No MIDI backend: a headless run must not reach for the machine's sequencer or a JACK server.
    parts.midi_backend = PLATFORM_MIDI_BACKEND_NONE;
    parts.hand_to_core = m_setup.is_primary;
    m_model = QL2AppModel::initWithParams(initParams(), std::move(parts));
    if (!m_model) {
        *error = "the engine did not initialise";
        return false;
    }
    QL2AppModel::detectAudioDriver();
    m_model->prepare(m_setup.start_muted);
    // Reads the whole configuration, changes the two format fields and writes it back, so the
    // driver's other preferences stay as they were. It is done before wakeUp(), so the engine
    // wakes with the wanted format.
    QLAudioDriverConfig config;
    m_driver->GetPreference(config);
    config.sample_rate = static_cast<std::int32_t>(m_setup.rate_hz);
    config.buffer_size = static_cast<std::int32_t>(m_setup.frames);
    m_driver->SetPreference(config);
    m_model->wakeUp(false);
    m_model->reflectVstMode();

    // The core's part: the settings of the folder, the account, the room client, the stand-in managers
    // and the usage records. The command line's preferences are nominated over the stored ones and its
    // format over the stored driver configuration.
    QLApp& engine = *m_model->app();
    // Needs the running engine, because the manager works on it. On failure makeSettingsManager()
    // is the one that fills in *error.
    m_settings = CoreStandin::makeSettingsManager(options.folder, &engine, options.preferences_json, error);
    if (!m_settings) {
        return false;
    }
    const std::shared_ptr<AudioSettings> audio_settings = m_settings->getAudioSettings();
    // The same rate and buffer size as given to the driver above; without this the settings could
    // still name the stored format of an earlier run in the same folder.
    audio_settings->setSamplerate(static_cast<std::int32_t>(m_setup.rate_hz));
    audio_settings->setBufferSize(static_cast<std::int32_t>(m_setup.frames));
    audio_settings->commit();
    m_account = std::make_shared<TestRoom::TestAccount>(options.client_id, options.user_id);
    m_room_client = m_service->createClient();
    // The client has to know its account before prepare() connects it to the room service.
    m_room_client->setAccountDataSource(m_account);
    if (!m_room_client->prepare()) {
        *error = "the room client did not connect to the test room";
        return false;
    }
    // One object serves as both data source and delegate of the studio in the core parts below,
    // and enterRoomForJoin() uses it too. It holds a pointer into the engine, which shutDown()
    // clears.
    m_studio_manager = std::make_shared<CoreStandin::StandinStudioManager>(&engine.getStudio());
    m_log_context = std::make_shared<CoreStandin::StandinLogContext>(
        (std::filesystem::path(options.folder) / "usage.jsonl").string());
    CoreStandin::StandinCoreContext::Parts core_parts;
    core_parts.uri_data_source = std::make_shared<CoreStandin::StandinUriDataSource>();
    core_parts.settings_manager = m_settings;
    core_parts.account_data_source = m_account;
    core_parts.studio_data_source = m_studio_manager;
    core_parts.studio_delegate = m_studio_manager;
    m_core = std::make_shared<CoreStandin::StandinCoreContext>(std::move(core_parts));
    // The room client fills two roles and is therefore passed twice. The settings are restored
    // only after this call, when the engine already has its core context.
    engine.SetCoreContext(m_core, m_log_context, m_room_client, m_room_client);
    m_settings->restoreSettings();

    // One dispatcher with a handle on every widget of every panel.
    m_dispatcher = std::make_shared<QL2EventDispatcher>([this](QL2WidgetModel& widget) { onChange(widget); });
    // Both ends of a range count: a panel with the range 1 to 3 gets handles for 1, 2 and 3. The
    // dispatcher is attached only once it holds them all.
    for (const auto& [panel, range] : VALIDATE_ID_MAP) {
        for (std::int32_t id = range.first; id <= range.second; ++id) {
            m_dispatcher->addWidgetModel(QL2WidgetModel::initWithAppModel(m_model.get(), id, panel, ""));
        }
    }
    m_model->attachEventDispatcher(m_dispatcher);
    return true;
}

// The test for the model makes a timer tick harmless before start() and after shutDown();
// longCycle() does the same.
void HeadlessInstance::shortCycle() {
    if (m_model) {
        m_model->shortCycleTimerDidFired();
    }
}

void HeadlessInstance::longCycle() {
    if (m_model) {
        m_model->longCycleTimerDidFired();
    }
}

// The flag is set before any work, so later calls return at once. Each part is tested for null,
// which lets this run after a start() that failed at any step.
void HeadlessInstance::shutDown() {
    if (m_is_shut_down) {
        return;
    }
    m_is_shut_down = true;
    // The core's first phase: what the usage log holds is flushed before the engine goes.
    if (m_log_context) {
        m_log_context->flushLogs();
    }
    // The settings manager pulls the engine's values and writes the settings folder's files.
    if (m_settings) {
        // Must come while the engine is alive, since its values are what gets written.
        m_settings->finalize();
        m_settings.reset();
    }
    if (m_model) {
        // Detaching first cuts the way from the widgets to onChange(), so the sink is not called
        // for changes that the engine's own end causes.
        m_model->detachAllEventDispatcher();
        m_model->finalize();
    }
    // Its widget handles were made with the bare model pointer, so they go before the model does.
    m_dispatcher.reset();
    // The core's second phase: the studio and the room client let go of the engine.
    if (m_studio_manager) {
        // The manager lives on after this function, and its studio belongs to the engine that is
        // released next.
        m_studio_manager->setStudio(nullptr);
    }
    m_model.reset();
    m_core.reset();
    m_room_client.reset();
    // The output is finished when no engine is left to feed it. The driver object itself stays, so
    // framesRendered() and driverStarts() still answer after the shut-down.
    if (m_driver) {
        (void)m_driver->finishOutput();
    }
}

// with_entity says whether an entity was asked for, because an empty id alone could not: with
// false the handle's current entity and values are read, with true those of the given id, even if
// it is empty.
WidgetReading HeadlessInstance::readHandle(QL2WidgetModel& handle, bool with_entity,
                                           const std::string& entity) {
    WidgetReading reading;
    reading.instance = m_setup.index;
    reading.panel = handle.panelID();
    reading.widget = handle.widgetID();
    // The entity id first: during a change it names the member or item that changed.
    reading.entity = with_entity ? entity : handle.entityID();
    reading.value = with_entity ? handle.integerValueWithEntityId(entity) : handle.integerValue();
    reading.text = with_entity ? handle.stringValueWithEntityId(entity) : handle.stringValue();
    reading.view_state = viewStateOf(handle);
    return reading;
}

// Called by the dispatcher for a changed widget. No entity is passed, so the reading carries the
// one that the handle names at this moment.
void HeadlessInstance::onChange(QL2WidgetModel& widget) {
    if (m_sink) {
        m_sink(readHandle(widget, false, std::string()));
    }
}

// A null entity reads the widget's current state. Expects a started instance and ids that are
// valid for the panel, as the handle is used at once without the checks that act() makes.
WidgetReading HeadlessInstance::read(std::int32_t panel, std::int32_t widget, const std::string* entity) {
    const auto handle = QL2WidgetModel::initWithAppModel(m_model.get(), widget, panel, "");
    return readHandle(*handle, entity != nullptr, entity != nullptr ? *entity : std::string());
}

// Picks the emit method by the kind of value and by force, entity and transaction id. True means
// that the input was passed to the widget, not that the widget took it: the emit results are
// dropped.
bool HeadlessInstance::act(std::int32_t panel, std::int32_t widget, const Action& action,
                           std::string* error) {
    if (!m_model || !m_model->isRunning()) {
        *error = "the instance has ended";
        return false;
    }
    // Id 0 is refused separately, whatever QL2WidgetIDIsValid says about it.
    if (widget == 0 || !QL2WidgetIDIsValid(widget, panel)) {
        *error = "no widget " + std::to_string(widget) + " on panel " + std::to_string(panel);
        return false;
    }
    // The three join widgets have consecutive ids, so the distance from kJoinOwner is the mode:
    // kJoinOwner + 1 gives 1. The studio manager must have entered the room before the widget
    // starts the join.
    if (panel == kPanel && widget >= kJoinOwner && widget <= kJoinOwner + 2) {
        enterRoomForJoin(widget - kJoinOwner);
    }
    const auto handle = QL2WidgetModel::initWithAppModel(m_model.get(), widget, panel, "");
    QL2WidgetModel& w = *handle;
    const bool has_entity = action.entity != nullptr;
    const bool has_tx = action.transaction_id.has_value();
    // No emit call used here takes an entity together with force or a transaction id, so these
    // pairs are refused instead of dropping one half.
    if (action.force && has_entity) {
        *error = "--force takes no --entity";
        return false;
    }
    if (has_entity && has_tx) {
        *error = "--tx takes no --entity";
        return false;
    }
    switch (action.kind) {
        case Action::Kind::plain:
            if (action.force) {
                w.emitForcibly();
            } else if (has_entity) {
                w.emitWithEntityId(*action.entity);
            } else {
                w.emit();
            }
            break;
        case Action::Kind::integer:
        // Integer and flag share their branches. For a flag with force and transaction id 7 the
        // first call below is made; without both, the plain emitWithBool at the end.
        case Action::Kind::flag: {
            const bool is_flag = action.kind == Action::Kind::flag;
            if (action.force) {
                if (has_tx) {
                    is_flag ? (void)w.emitForciblyWithBoolTransactionID(action.flag, *action.transaction_id)
                            : (void)w.emitForciblyWithIntegerTransactionID(action.integer,
                                                                           *action.transaction_id);
                } else {
                    is_flag ? (void)w.emitForciblyWithBool(action.flag)
                            : (void)w.emitForciblyWithInteger(action.integer);
                }
            } else if (has_entity) {
                is_flag ? (void)w.emitWithBoolEntityId(action.flag, *action.entity)
                        : (void)w.emitWithIntegerEntityId(action.integer, *action.entity);
            } else if (has_tx) {
                is_flag ? (void)w.emitWithBoolTransactionID(action.flag, *action.transaction_id)
                        : (void)w.emitWithIntegerTransactionID(action.integer, *action.transaction_id);
            } else {
                is_flag ? (void)w.emitWithBool(action.flag) : (void)w.emitWithInteger(action.integer);
            }
            break;
        }
        case Action::Kind::text:
            // There is no text call with a transaction id among those used here; a text takes
            // either force or an entity.
            if (has_tx) {
                *error = "a text takes no --tx";
                return false;
            }
            if (action.force) {
                w.emitForciblyWithString(action.text);
            } else if (has_entity) {
                w.emitWithStringEntityId(action.text, *action.entity);
            } else {
                w.emitWithString(action.text);
            }
            break;
    }
    return true;
}

// Mode 0 enters as the room's owner, the other modes as a guest of it.
void HeadlessInstance::enterRoomForJoin(int mode) {
    // What the core's studio manager does when the user picks a room in the lobby.
    RoomProperty property;
    property.id = m_setup.options.room;
    property.parameter.capacity = kRoomCapacity;
    // The room counts as locked exactly when a password was given in the options.
    property.isLocked = !m_setup.options.password.empty();
    m_studio_manager->enterRoom(property, mode == 0, m_setup.options.client_id);
}

// Types the user, nickname, room and password into the main panel and then presses the join widget
// for the mode, which has to be 0, 1 or 2. It goes through act(), so act() also enters the room
// first. The fields come before the press, because the join reads what they hold.
void HeadlessInstance::join(int mode) {
    std::string error;
    Action text;
    text.kind = Action::Kind::text;
    const std::pair<std::int32_t, const std::string*> entries[] = {
        {kUserId, &m_setup.options.user_id},
        {kNickname, &m_setup.options.nickname},
        {kRoomId, &m_setup.options.room},
        {kRoomPassword, &m_setup.options.password},
    };
    for (const auto& [widget, value] : entries) {
        // One Action is reused for all the fields; only its text changes.
        text.text = *value;
        (void)act(kPanel, widget, text, &error);
    }
    (void)act(kPanel, kJoinOwner + mode, Action{}, &error);
}

// Stands for the system going to sleep and is the counterpart of resume(). Without an engine both
// do nothing.
void HeadlessInstance::suspend() {
    if (m_model) {
        m_model->systemWillSuspend();
    }
}

void HeadlessInstance::resume() {
    if (m_model) {
        m_model->systemDidResumed();
    }
}

// Speaks to the engine's application object directly instead of a widget; closeSettings() is the
// counterpart with the same tests.
void HeadlessInstance::openSettings() {
    if (m_model && m_model->app() != nullptr) {
        m_model->app()->presentSettingsPanel();
    }
}

void HeadlessInstance::closeSettings() {
    if (m_model && m_model->app() != nullptr) {
        m_model->app()->closeSettingsPanel();
    }
}

// Only builds the name and creates no file. Number 3 gives "recording-3.wav" in the recordings
// folder or, if none was set, in the settings folder.
std::string HeadlessInstance::recordingPath(int n) const {
    const std::string& folder =
        m_setup.options.recordings.empty() ? m_setup.options.folder : m_setup.options.recordings;
    return (std::filesystem::path(folder) / ("recording-" + std::to_string(n) + ".wav")).string();
}

// Counts whole driver cycles of the configured size: 100 cycles of 480 frames give 48000. It is 0
// before start().
std::uint64_t HeadlessInstance::framesRendered() const {
    return m_driver ? m_driver->cycles() * m_setup.frames : 0;
}

// The steady clock does not jump when the system time is set. Fractions are cut off, so 1.9 ms
// counts as 1.
std::int64_t HeadlessInstance::msSinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started)
        .count();
}

// Gives 0 as long as start() has not made the driver.
int HeadlessInstance::driverStarts() const {
    return m_driver ? m_driver->startCount() : 0;
}

}  // namespace VELTRANO::Headless
