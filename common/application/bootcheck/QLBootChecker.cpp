#include "QLBootChecker.h"

#include <QLApp.h>
#include <QLAppAudioDriver.h>
#include <QLAppDrvSelector.h>
#include <QLAppDrvSmem.h>
#include <QLMachDep.h>
#include <QLWidgetID.h>
#include <RoomAppendage.h>
#include <smem.h>
#include <smem_bridge.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Main-panel widgets the checker presses or fills, as the user would.
constexpr int kRoomNick = 2;
constexpr int kGroupName = 21;
constexpr int kPassword = 22;
constexpr int kPublish = 23;
constexpr int kJoinMode0 = 24;
constexpr int kJoinMode1 = 25;
constexpr int kJoinMode2 = 26;
constexpr int kLeave = 27;
constexpr int kLoginState = 56;

QLWidgetBinder* mainWidget(QLApp* app, int widget_id) {
    return app->Target(widget_id, QL2PanelTypeMain, std::string());
}

/** A text field of the record up to its NUL (never past the field). */
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

/**
 * Whether a plug-in keeps the VST-mode bridge block alive: the plug-in sets the alive flag on every
 * block it sends, so a flag cleared here comes back within the polls while one runs. A block this call
 * created has no plug-in behind it.
 */
bool pluginKeepsBridgeAlive() {
    SMEM_OBJ block{};
    if (smem_Create(&block, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME, 1) != 0) {
        return false;
    }
    bool alive = false;
    if (block.opened_existing != 0) {
        uint8_t* flag = &smem_BridgeHeader(block.address)->alive;
        __atomic_store_n(flag, uint8_t{0}, __ATOMIC_RELEASE);
        for (int poll = 0; poll < QL_BOOT_ALIVE_POLLS && !alive; ++poll) {
            QLMachDep::SleepMsec(QL_BOOT_ALIVE_POLL_MS);
            alive = __atomic_load_n(flag, __ATOMIC_ACQUIRE) != 0;
        }
    }
    smem_Delete(&block);
    return alive;
}

/**
 * Selects "VST mode" as the user would, unless it is selected already or the list shows no selection
 * (read after `selector`, when there is one, has rebuilt it): leave the room, open the settings panel, pick
 * the entry, close the panel (which restarts the audio). Returns whether the driver counts as switched.
 */
bool switchToVstMode(QLApp* app, QLAppDrvSelector* selector) {
    if (selector != nullptr) {
        selector->DetectDrivers();
    }
    QLWidgetBinder* list = app->Target(QLAppAudioDriver::kDriverList, QL_AUDIO_DRIVER_PANEL, std::string());
    const std::vector<std::string>& names = list->List();
    const int selected = list->Value();
    if (selected < 0 || static_cast<size_t>(selected) >= names.size() ||
        names[static_cast<size_t>(selected)] == QLAppDrvSmem::kName) {
        return false;
    }
    mainWidget(app, kLeave)->DoIt();
    app->presentSettingsPanel();
    // Read the entries again: opening the panel may have rebuilt them.
    const std::vector<std::string>& shown = list->List();
    const auto vst = std::find(shown.begin(), shown.end(), QLAppDrvSmem::kName);
    if (vst != shown.end()) {
        list->DoIt(static_cast<int>(vst - shown.begin()));
    }
    app->closeSettingsPanel();
    return true;
}

/** Fills the room entry from a join link; joins unless the engine is only starting. */
void actOnJoin(QLApp* app, const QUORALINE_URI_INFO& info, bool event_flag, bool* switched) {
    if (event_flag) {
        // A driver switched to "VST mode" already runs; otherwise the engine starts its driver now.
        app->Wakeup(!*switched);
        *switched = true;
    }
    mainWidget(app, kLeave)->DoIt();
    mainWidget(app, kGroupName)->DoIt(fieldText(info.groupname));
    mainWidget(app, kPassword)->DoIt(fieldText(info.password));
    if (info.nickname[0] != '\0') {
        mainWidget(app, kRoomNick)->DoIt(fieldText(info.nickname));
    }
    APPENDAGE_DATA appendage{};
    if (appendage_parse_data(reinterpret_cast<const uint8_t*>(info.appendage), sizeof(info.appendage),
                             &appendage)) {
        mainWidget(app, kPublish)->DoIt(static_cast<int>(appendage.flag1));
    }
    if (!event_flag) {
        QLBootCheckerTryJoin(app, info.mode);
    }
}

/** Logs in with the link's key, code and xid unless someone is logged in; the command becomes 0 or 4. */
void actOnLogin(QLApp* app, const QUORALINE_URI_INFO& info, qllogin::LoginUserCountry country,
                QL_CMD* command) {
    const qllogin::LoginParam param{
        {"key", fieldText(info.key)}, {"code", fieldText(info.code)}, {"xid", fieldText(info.xid)}};
    QL_CMD result = 0;
    if (mainWidget(app, kLoginState)->Value() == 0 &&
        !qllogin::QLLoginFactory::GetLoginModule(country)->LoginWithParam(param)) {
        result = QL_CMD_LOGIN_REFUSED;
    }
    if (command != nullptr) {
        *command = result;
    }
}

}  // namespace

QLBootEvent* QLBootCheckerBase::CheckBootParam(const std::string& uri) const {
    if (m_app == nullptr) {
        return nullptr;
    }
    auto event = std::make_unique<QLBootEvent>();
    event->app = m_app;
    event->driver_selector = m_driver_selector;
    event->vst_mode = pluginKeepsBridgeAlive() ? 1 : 0;
    event->vst_warning = QLBootUriInfo_ReadLaunchUri(uri, event->vst_mode != 0, &event->uri_info) ? 1 : 0;
    return event.release();
}

bool QLBootChecker::CheckDuplicateProc(std::string& /*text*/) {
    return false;
}

bool QLBootCheckerProcessEvent(void* event, bool event_flag, bool* flag_out, QL_CMD* command, uint32_t* mode,
                               qllogin::LoginUserCountry country) {
    if (command != nullptr) {
        *command = 0;
    }
    auto* boot = static_cast<QLBootEvent*>(event);
    if (boot == nullptr || boot->tag != QL_BOOT_EVENT_TAG || boot->app == nullptr) {
        if (flag_out != nullptr) {
            *flag_out = true;
        }
        return false;
    }
    const std::unique_ptr<QLBootEvent> owned(boot);
    QLApp* app = boot->app;
    bool switched = boot->vst_mode != 0 && switchToVstMode(app, boot->driver_selector);
    const QUORALINE_URI_INFO& info = boot->uri_info;
    if (command != nullptr) {
        *command = info.kind;
    }
    if (mode != nullptr) {
        *mode = static_cast<uint32_t>(info.mode);
    }
    switch (info.kind) {
        case QL_URI_KIND_LEAVEGROUP:
            mainWidget(app, kLeave)->DoIt();
            break;
        case QL_URI_KIND_JOINGROUP:
            actOnJoin(app, info, event_flag, &switched);
            break;
        case QL_URI_KIND_LOGIN:
            actOnLogin(app, info, country, command);
            break;
        default:
            break;
    }
    if (flag_out != nullptr) {
        *flag_out = !switched;
    }
    return boot->vst_warning != 0;
}

bool QLBootCheckerTryJoin(QLApp* app, int32_t mode) {
    if (app == nullptr || mode == QL_URI_MODE_NONE) {
        return false;
    }
    int button = kJoinMode1;
    if (mode == 0 || mode == 1) {
        button = kJoinMode0;
    } else if (mode == 3) {
        button = kJoinMode2;
    }
    mainWidget(app, button)->DoIt();
    return true;
}
