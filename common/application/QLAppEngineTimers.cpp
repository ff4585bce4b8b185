// The two cycle timers of the shell, the level meters and member indicators they refresh, the loss alert,
// the alarm sounds and their switch, and what the engine does when the computer sleeps and wakes.
#include "QLAppEngine.h"

#include "QLDelayOffsetCurve.h"
#include "QLIndicatorRules.h"
#include "QLMainWidgets.h"
#include "QLRoomStaySendState.h"

#include <AudioSettings.h>
#include <LifecycleDelegate.h>
#include <IQLAppAudioDriver.h>
#include <QLAppDependency.h>
#include <QLLossRateState.h>
#include <QLMachDep.h>
#include <QLMsecTime.h>
#include <QLNetworkStatusSendState.h>
#include <QLPanelMember.h>
#include <Studio.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr int kMessageHeavyLoss = 23;
constexpr int kPlayerSourceMetronome = 1;
// Together with the wait below, this bounds the restart after a wake: three attempts with 1000 ms
// before each give at least three seconds before the engine gives up.
constexpr int kResumeDriverAttempts = 3;
constexpr std::int32_t kResumeDriverWaitMsec = 1000;

// Limits a wider number to what a widget can hold: 3000000000 becomes 2147483647 instead of
// turning negative in the cast. An unsigned 32-bit reading fits the 64-bit parameter without loss.
std::int32_t toWidgetValue(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::shared_ptr<VELTRANO::SettingsManagerDataSource> QLApp_::settingsDataSource() const {
    const auto core = dependency();
    return core ? core->settingsManagerDataSource() : nullptr;
}

// A missing settings source counts as a closed panel.
bool QLApp_::isPresentedSettingsPanel() const {
    const auto settings = settingsDataSource();
    return settings && settings->isPresentedPanel();
}

// When the level source has no peaks, the meter keeps its last value and the interface is not
// told. Passing null for `member` asks for one of the own device levels.
void QLApp_::update_peak_meter(QLWgtIndicator* left, QLWgtIndicator* right, int volume_type,
                               const rtp_ses::MemberID* member) {
    const std::optional<QLAppPeaks> peaks =
        m_levels.peaks(static_cast<RTP_SES_VOL_TYPE>(volume_type), member);
    if (peaks) {
        show_peaks(left, right, *peaks);
    }
}

void QLApp_::show_peaks(QLWgtIndicator* left, QLWgtIndicator* right, const QLAppPeaks& peaks) {
    left->value = peaks.left;
    right->value = peaks.right;
    notify_to_ui(left);
    notify_to_ui(right);
}

// Returns the clamped value, so a handler can pass on exactly what the fader shows instead of the
// value it was given.
int QLApp_::set_volume(QLWgtVolume* fader, int value) {
    fader->value = QLIndicatorRules::clampVolume(value);
    notify_to_ui(fader);
    return fader->value;
}

std::uint32_t QLApp_::send_level(RTP_SES_VOL_TYPE type, int value, const rtp_ses::MemberID& member) {
    return m_levels.send(type, value, member);
}

// Goes by the stored preference, whereas `enable_alert` goes by the widget. The sound's slot
// depends on both the kind and the stored sample rate, which is taken as 0 when there are no audio
// settings.
void QLApp_::alert(int kind) {
    const auto prefs = preferences();
    if (!prefs || !prefs->isEnabledAlert()) {
        return;
    }
    const auto settings = settingsDataSource();
    const auto audio = settings ? settings->getAudioSettings() : nullptr;
    const std::int32_t rate = audio ? audio->getSamplerate() : 0;
    rtp_ses_PlayAlarmSound(&m_ses_ctx, QLIndicatorRules::alarmSlot(kind, rate));
}

// Sends the alarm volume to the session according to the switch. Switched off, all alarm sounds
// get volume 0 while the fader keeps its value, so switching on again restores it.
void QLApp_::enable_alert() {
    QLMainWidgets& main = mainWidgets();
    std::uint8_t volume = 0;
    if (main.alert.Value() == 1) {
        main.alert_cell = QL_VIEW_STATE_SHOW;
        volume = static_cast<std::uint8_t>(main.alert_volume.value & 0xFF);
    } else {
        main.alert_cell = QL_VIEW_STATE_NOOP;
    }
    rtp_ses_SetAlarmSoundVolume(&m_ses_ctx, RTP_SES_ALARM_ALL, volume);
    notify_to_ui(&main.alert);
    notify_to_ui(&main.alert_volume);
}

int QLApp_::delay_state_from_delay_msec(int msec) {
    return QLIndicatorRules::delayState(msec);
}

int QLApp_::loss_state_from_loss_rate(int figure) {
    return QLIndicatorRules::lossState(figure);
}

int QLApp_::loss_state_from_loss_rate(int figure_a, int figure_b) {
    return QLIndicatorRules::lossState(figure_a, figure_b);
}

// The three device meters are refreshed in every session state; everything after them needs state
// 2. Members come last, each through `update_member_indicators`.
void QLApp_::OnShortCycleTimer() {
    if (m_suspended) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    update_peak_meter(&main.input_meter_left, &main.input_meter_right, RTP_SES_DEV_VOL_CAPTURE, nullptr);
    update_peak_meter(&main.player_meter_left, &main.player_meter_right, RTP_SES_DEV_VOL_PLAYER, nullptr);
    update_peak_meter(&main.output_meter_left, &main.output_meter_right, RTP_SES_DEV_VOL_MASTER, nullptr);
    if (m_session_state != 2) {
        return;
    }

    // One clock reading serves the whole pass, so the remaining time, the recording time and all
    // members are judged at the same moment.
    const std::uint32_t now = QLMachDep::SystemTimeMsec();
    if (m_time_limited) {
        main.remaining_time.value = QLIndicatorRules::remainingSeconds(m_time_limit_end, now);
        notify_to_ui(&main.remaining_time);
    }
    if (main.file_recording.Value() == 1) {
        main.recording_time.value = toWidgetValue(m_recorder.fileElapsedMsec(now));
        notify_to_ui(&main.recording_time);
    }

    VELTRANO::Studio& studio = getStudio();
    if (QLPanelMember* own = studio.getPanelMember(getClientId())) {
        update_peak_meter(&own->meter_left, &own->meter_right, RTP_SES_DEV_VOL_MONITOR, nullptr);
    }

    // Yields a count only when a report is due at `now`. A count without an event name sends
    // nothing.
    if (const auto count = roomStayState().takeDue(now)) {
        const auto name = QLRoomStaySendState::eventName(*count);
        if (!name.empty()) {
            send_log_roomstay(std::string(name));
        }
    }

    const auto rack = studio.getRack();
    if (!rack) {
        return;
    }
    // The room connection is not among the rack's member ids, so it is added to have its
    // indicators refreshed in the same loop.
    std::vector<std::string> client_ids = rack->getMemberClientIds();
    if (const auto connection = rack->getRoomConnectionConsole()) {
        client_ids.push_back(connection->getClientId());
    }
    for (const std::string& client_id : client_ids) {
        QLPanelMember* console = studio.getPanelMember(client_id);
        // A console may be missing for an id, or may not have a session member id yet; there is
        // nothing to ask the session for in either case.
        if (console != nullptr && !console->member_id.clientId().empty()) {
            update_member_indicators(*console, now);
        }
    }
}

// Every group of readings is optional. A missing one leaves its widgets at their last values
// without announcing them, and the other groups are still handled.
void QLApp_::update_member_indicators(QLPanelMember& console, std::uint32_t now) {
    const QLAppMemberReadings readings = m_levels.readMember(console.member_id);
    if (readings.peaks) {
        show_peaks(&console.meter_left, &console.meter_right, *readings.peaks);
    }

    // Widget 12 shows the second total, widget 13 the first; the state follows the first.
    if (readings.delay) {
        // With `first_ms` 40 and `second_ms` 25, `delay_first` shows 25, `delay_second` shows 40,
        // and the state is taken from 40.
        const std::uint32_t total_first = readings.delay->first_ms;
        console.delay_level.value = QLIndicatorRules::delayState(total_first);
        console.delay_first.value = toWidgetValue(readings.delay->second_ms);
        console.delay_second.value = toWidgetValue(total_first);
        notify_to_ui(&console.delay_level);
        notify_to_ui(&console.delay_first);
        notify_to_ui(&console.delay_second);
    }

    if (readings.buffer_size) {
        console.buffer_size.value = toWidgetValue(*readings.buffer_size);
        console.buffer.value = toWidgetValue(*readings.buffer_size);
        notify_to_ui(&console.buffer_size);
        notify_to_ui(&console.buffer);
    }

    if (readings.loss) {
        // The rates are shown crossed: `loss_rate_first` takes the remote figure and
        // `loss_rate_second` the local one. `OnYield` and `lossState` get them in the order local,
        // remote.
        const std::uint32_t loss_a = readings.loss->local;
        const std::uint32_t loss_b = readings.loss->remote;
        console.loss_rate_first.value = toWidgetValue(loss_b);
        console.loss_rate_second.value = toWidgetValue(loss_a);
        notify_to_ui(&console.loss_rate_first);
        notify_to_ui(&console.loss_rate_second);
        QLLossRateState::Outcome outcome;
        // The two figures are shown on every pass that has a reading, but the level, the warning
        // and the step down wait until `OnYield` returns true. This keeps single readings from
        // triggering them directly.
        if (console.lossRateState().OnYield(now, loss_a, loss_b, outcome)) {
            console.loss_level.value = QLIndicatorRules::lossState(loss_a, loss_b);
            notify_to_ui(&console.loss_level);
            if (outcome.alert_on) {
                console.loss_warning.value = 1;
                notify_to_ui(&console.loss_warning);
                display_message(kMessageHeavyLoss);
                alert(QLIndicatorRules::kAlarmLoss);
            }
            // Withdraws the warning and replaces message 23 with message 0. No sound is played for
            // this.
            if (outcome.alert_off) {
                console.loss_warning.value = 0;
                notify_to_ui(&console.loss_warning);
                display_message(0);
            }
            // The member's format is changed only on this request; the function itself leaves
            // everything as it is when no further step exists.
            if (outcome.step_down) {
                change_member_audio_format_compressed(console);
            }
        }
    }

    if (console.networkStatusSendState().takeDue(now)) {
        send_log_network_status(console);
    }
}

// Follows the backing track first, which can play without a session, and then collects the
// members' delay curves, which need one.
void QLApp_::OnLongCycleTimer() {
    if (m_suspended) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    if (m_player.isBackingTrackPlaying()) {
        RTP_SES_AUDFILEINFO info{};
        if (rtp_ses_GetAudioFileInfo(&m_ses_ctx, &info) == 0 && info.open != 0) {
            // At the end of the file the stop button is pressed and the position widgets are not
            // updated here; before that, both receive the same position.
            if (info.at_end == 0) {
                main.audio_file_position.value = toWidgetValue(info.position);
                main.audio_file_shown_position.value = toWidgetValue(info.position);
                notify_to_ui(&main.audio_file_position);
                notify_to_ui(&main.audio_file_shown_position);
            } else {
                main.audio_file_stop.DoIt();
            }
        }
    }
    if (m_session_state == 0) {
        return;
    }

    // About 44 KB: too large for the main thread's stack frame on every half second.
    const auto log = std::make_unique<RTP_SES_DELAYOFFSET_LOG>();
    if (rtp_ses_GetDelayOffsetLog(&m_ses_ctx, log.get()) != 0) {
        return;
    }
    VELTRANO::Studio& studio = getStudio();
    for (const RTP_SES_DELAYOFFSET_ENTRY& entry : log->entry) {
        auto curve = QLDelayOffsetCurve::condense(entry.values, entry.count);
        // An entry that cannot be condensed to a curve or carries no client id is passed over, and
        // the remaining entries are still handled.
        if (!curve || entry.client_id.empty()) {
            continue;
        }
        QLPanelMember* console = studio.getPanelMember(entry.client_id);
        if (console == nullptr) {
            continue;
        }
        // The curve is moved into the widget, so `curve` must not be read after this line.
        console->offset_log.entry_values = std::move(*curve);
        notify_to_ui(QLPanelMember::kOffsetLog, console->panelId(), entry.client_id);
    }
}

// Closes things down from the outside in: room, tests or player, recording, and the driver last.
// It does nothing before initialisation or when already suspended, so a second notice cannot
// overwrite what was remembered for the wake.
void QLApp_::OnSuspend() {
    if (!m_initialized || m_suspended) {
        return;
    }
    // Set before anything is torn down, so both cycle timers return at once and the public driver
    // start and stop are refused from here on.
    m_suspended = true;
    QLMainWidgets& main = mainWidgets();

    // A visible leave button is the sign that there is a room to leave. The session state is set
    // to `selfExiting` before the leave begins.
    if (main.leave.ViewState() == QL_VIEW_STATE_SHOW) {
        const auto core = dependency();
        if (const auto lifecycle = core ? core->lifecycleDelegate() : nullptr) {
            lifecycle->setSessionState(VELTRANO::SessionState::selfExiting);
        }
        do_leave_with_log("auto leave");
    }

    if (isPresentedSettingsPanel() || isPresentedReception()) {
        // Pressing a test switches it over, so only one that is on is pressed; the file is closed
        // whether or not a test ran.
        for (QLWgtButton* test : {&main.rec_test, &main.play_test}) {
            if (test->Value() == 1) {
                test->DoIt();
            }
        }
        rtp_ses_CloseAudioFile(&m_ses_ctx);
    } else if (main.player_source.value != kPlayerSourceMetronome) {
        if (!main.audio_file.text.empty()) {
            if (m_player.isBackingTrackPlaying()) {
                do_play_audio_file_without_log(&main.audio_file_play);
            }
            rtp_ses_CloseAudioFile(&m_ses_ctx);
        }
    } else if (m_player.isMetronomeRunning()) {
        do_start_stop_metronome_without_log(&main.metronome);
    }

    // The recording is ended while the driver still runs, because it needs the driver to finish
    // its file.
    if (main.file_recording.Value() == 1) {
        main.file_recording.DoIt();
    }

    // Remembered for `OnResume`, which restarts only a driver that ran before the sleep.
    m_driver_ran_before_suspend = m_audio_driver->IsRunning();
    if (m_driver_ran_before_suspend) {
        m_audio_driver->Stop();
    }
}

// Restarts the driver, reopens the file and then lifts the suspension. The waits below block the
// calling thread.
void QLApp_::OnResume() {
    if (!m_initialized || !m_suspended) {
        return;
    }
    // A driver that was not running counts as fine, since there is nothing to restart and the file
    // may be reopened.
    bool driver_ok = !m_driver_ran_before_suspend;
    if (m_driver_ran_before_suspend) {
        m_driver_ran_before_suspend = false;
        // The audio device may need a moment after the wake before it opens again.
        for (int attempt = 0; attempt < kResumeDriverAttempts && !driver_ok; ++attempt) {
            // The wait precedes each attempt, including the first: a driver that opens on the
            // second attempt has cost at least 2000 ms. The loop ends with the first success.
            QLMachDep::SleepMsec(kResumeDriverWaitMsec);
            driver_ok = start_audio_driver();
        }
    }

    QLMainWidgets& main = mainWidgets();
    if (isPresentedSettingsPanel()) {
        open_play_test_audio_file();
    } else if (main.player_source.value != kPlayerSourceMetronome && !main.audio_file.text.empty()) {
        if (driver_ok) {
            // Copied first, because the handler is called on the widget that owns the text and may
            // change it while still using the path.
            const std::string path = main.audio_file.text;
            main.audio_file.DoIt(path);
        } else {
            // Without a running driver the file is not opened again, and the file widgets are
            // reset instead.
            reset_audf_ui();
        }
    }
    // Cleared only after driver and file are settled, so the timers stay idle throughout the
    // restart. The user profile is applied after that.
    m_suspended = false;
    apply_user_profile();
}
