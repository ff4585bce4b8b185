/*
 * Implements the part of panel 1 and of the driver life cycle that concrete audio drivers share.
 * The constructor wires the widgets to static handlers, which find their driver again through the
 * widget's owner. A handler stores the choice, announces the changed widgets and, for buffer size
 * and monitor type, calls on the engine to act on it. SetContext must come before any handler can
 * announce, because it supplies the engine pointer to the driver and to its widgets. Start and
 * Stop guard the driver-specific phases with one running flag.
 */
#include "QLAppAudioDriver.h"

#include <QLAppEntry.h>
#include <QLWgtUndef.h>

#include <rtp_ses.h>

#include <cstdio>
#include <string>

namespace {

constexpr std::int32_t kMonitorMessages[] = {26, 27, 28};

void initWidget(QLWidget& widget, int id, IQLAppAudioDriver* owner, const QL_VIEW_STATE* cell) {
    widget.panel_id = QL_AUDIO_DRIVER_PANEL;
    widget.widget_id = id;
    widget.owner = owner;
    widget.view_state = cell;
}

// Leaves one row that cannot count as a choice: the selection is -1, which the index checks
// elsewhere treat as nothing selected.
void placeholder(QLWgtList& list, const char* text) {
    list.entries = {text};
    list.entry_values = {-1};
    list.selected_index = -1;
}

}  // namespace

QLAppAudioDriver::QLAppAudioDriver(std::int32_t name_id, const char* name)
    : m_name_id(name_id), m_name(name) {
    m_config.driver_name = name;
    // The order here must match WidgetId, since ids are handed out by counting up from kDevice:
    // the first entry gets 2 and the fifteenth 16. A widget inserted in the wrong place would
    // shift the ids after it, and widget() would then return objects whose widget_id differs from
    // the id asked for.
    QLWidget* all[] = {&m_lst_device,  &m_lst_input_device, &m_lst_output_device,
                       &m_lst_rate,    &m_lst_buffer,       &m_ind_delay,
                       &m_btn_8,       &m_lst_monitor,      &m_lst_input1,
                       &m_lst_input2,  &m_btn_stereo,       &m_lst_input3,
                       &m_lst_output1, &m_lst_output2,      &m_btn_monitor};
    int id = kDevice;
    for (QLWidget* each : all) {
        // All widgets begin on the fixed cell, so SetViewState does not reach them until their
        // view_state is pointed at m_view_state, as select_sample_rate does for the rate list.
        initWidget(*each, id++, this, &m_fixed_view_state);
    }
    placeholder(m_lst_device, "--");
    placeholder(m_lst_input_device, "--");
    placeholder(m_lst_output_device, "--");
    assign_int_list_items(
        m_lst_rate, std::vector<std::int32_t>(std::begin(SAMPLE_RATES), std::end(SAMPLE_RATES)), "%d Hz", 0);
    m_lst_rate.select_handler = do_select_rate_delay;
    placeholder(m_lst_buffer, "--");
    m_lst_buffer.select_handler = do_select_buffer_size;
    m_lst_monitor.entries = {"", "", ""};
    m_lst_monitor.entry_values.assign(std::begin(kMonitorMessages), std::end(kMonitorMessages));
    m_lst_monitor.selected_index = 0;
    m_lst_monitor.select_handler = do_select_monitor_type;
    for (QLWgtList* channel : {&m_lst_input1, &m_lst_input2, &m_lst_input3, &m_lst_output1, &m_lst_output2}) {
        placeholder(*channel, "-");
    }
    m_btn_stereo.press_handler = do_toggle_check;
}

QLWidget* QLAppAudioDriver::widget(int widget_id) {
    switch (widget_id) {
        case kDevice:
            return &m_lst_device;
        case kInputDevice:
            return &m_lst_input_device;
        case kOutputDevice:
            return &m_lst_output_device;
        case kSampleRate:
            return &m_lst_rate;
        case kBufferSize:
            return &m_lst_buffer;
        case kDelay:
            return &m_ind_delay;
        case kButton8:
            return &m_btn_8;
        case kMonitorType:
            return &m_lst_monitor;
        case kInputChannel1:
            return &m_lst_input1;
        case kInputChannel2:
            return &m_lst_input2;
        case kInputAsStereo:
            return &m_btn_stereo;
        case kInputChannel3:
            return &m_lst_input3;
        case kOutputChannel1:
            return &m_lst_output1;
        case kOutputChannel2:
            return &m_lst_output2;
        case kMonitorOn:
            return &m_btn_monitor;
        default:
            return nullptr;
    }
}

QLWidgetBinder* QLAppAudioDriver::Target(int widget_id) {
    QLWidget* found = widget(widget_id);
    return found != nullptr ? found : QLAppWidgetUndefined();
}

void QLAppAudioDriver::SetContext(QLApp* app, RTP_SES_CTX* ctx) {
    if (app == nullptr || ctx == nullptr) {
        return;
    }
    // A stored context marks a repeated call. Stop and Finalize have to run before the pointers
    // are replaced, so that the driver shuts down with the engine and session it was started with.
    // The view states are set only the first time, which keeps a state set later through
    // SetViewState.
    if (m_ctx != nullptr) {
        Stop();
        Finalize();
    } else {
        m_view_state = QL_VIEW_STATE_SHOW;
        m_fixed_view_state = QL_VIEW_STATE_NOOP;
    }
    m_app = app;
    m_ctx = ctx;
    // Handlers announce through their widget's engine.
    for (int id = kDevice; id <= kMonitorOn; ++id) {
        widget(id)->app = app;
    }
}

bool QLAppAudioDriver::Start() {
    if (m_is_running) {
        return true;
    }
    // After a failed start the flag stays false and Stop will not call Stop_Phase2, so a
    // Start_Phase2 that returns false must itself release what it had opened.
    m_is_running = Start_Phase2();
    return m_is_running;
}

void QLAppAudioDriver::Stop() {
    if (!m_is_running) {
        return;
    }
    Stop_Phase2();
    m_is_running = false;
}

void QLAppAudioDriver::GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) {
    // Zeroed first, so the caller gets defined values both without a context and when the session
    // engine returns an error.
    minimum = 0;
    maximum = 0;
    spread = 0.0;
    if (m_ctx == nullptr) {
        return;
    }
    RTP_SES_INTVAL_LOG log{};
    if (rtp_ses_GetAudioIntervalLog(m_ctx, &log) == RTP_SES_OK) {
        minimum = log.minimum;
        maximum = log.maximum;
        spread = log.spread;
    }
}

unsigned QLAppAudioDriver::selected_lst_delay_msec() {
    const std::int32_t rate = selected_sample_rate();
    if (rate <= 0) {
        return 0;
    }
    // The product is formed in 64 bits because frames * 1000 can exceed 32 bits. The division
    // rounds down: 512 frames at 48000 Hz give 512000 / 48000 = 10 ms.
    return static_cast<unsigned>(static_cast<std::uint64_t>(selected_lst_delay_sample()) * 1000u /
                                 static_cast<std::uint64_t>(rate));
}

std::int32_t QLAppAudioDriver::selected_sample_rate() const {
    const int index = m_lst_rate.selected_index;
    // A selection outside the table counts as 44100, so callers always get one of the offered
    // rates.
    if (index < 0 || static_cast<std::size_t>(index) >= SAMPLE_RATE_COUNT) {
        return SAMPLE_RATES[0];
    }
    return SAMPLE_RATES[index];
}

void QLAppAudioDriver::select_sample_rate(std::int32_t rate, std::int32_t fallback) {
    select_int_list_items(m_lst_rate,
                          std::vector<std::int32_t>(std::begin(SAMPLE_RATES), std::end(SAMPLE_RATES)), rate,
                          fallback);
}

void QLAppAudioDriver::select_sample_rate(std::int32_t rate, bool fixed, std::int32_t fallback) {
    // The list keeps a pointer to the cell and not a copy of its value, so later state changes
    // show without another call.
    m_lst_rate.view_state = fixed ? &m_fixed_view_state : &m_view_state;
    select_sample_rate(rate, fallback);
}

void QLAppAudioDriver::select_int_list_items(QLWgtList& list, const std::vector<std::int32_t>& values,
                                             std::int32_t value, std::int32_t fallback) {
    // The whole list is searched for the value before the fallback is tried. With rates 44100 and
    // 48000, asking for 96000 with fallback 48000 selects row 1; if neither is present, row 0 is
    // taken.
    for (std::int32_t wanted : {value, fallback}) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == wanted) {
                list.selected_index = static_cast<std::int32_t>(i);
                return;
            }
        }
    }
    list.selected_index = 0;
}

void QLAppAudioDriver::assign_int_list_items(QLWgtList& list, const std::vector<std::int32_t>& values,
                                             const char* format, int selection) {
    list.entries.clear();
    list.entry_values.clear();
    for (std::int32_t value : values) {
        char text[32];
        std::snprintf(text, sizeof(text), format, value);
        list.entries.emplace_back(text);
        list.entry_values.push_back(-1);
    }
    // The list never ends up empty, so row 0 exists for the selection below even when no values
    // were given.
    if (list.entries.empty()) {
        list.entries.emplace_back("--");
        list.entry_values.push_back(-1);
    }
    list.selected_index =
        selection >= 0 && static_cast<std::size_t>(selection) < list.entries.size() ? selection : 0;
}

void QLAppAudioDriver::select_channel(QLWgtList& list, int index) {
    list.selected_index = index >= 0 && static_cast<std::size_t>(index) < list.entries.size() ? index : 0;
}

void QLAppAudioDriver::select_monitor_type(int type) {
    const int row = type >= 0 && type <= 2 ? type : 0;
    m_lst_monitor.selected_index = row;
    m_btn_monitor.on_state = row != 0;
}

int QLAppAudioDriver::selected_monitor_type() const {
    const int row = m_lst_monitor.selected_index;
    return row >= 0 && row <= 2 ? row : 0;
}

void QLAppAudioDriver::update_ind_delay() {
    const auto delay = static_cast<std::int32_t>(selected_lst_delay_msec());
    // Comparing first avoids a notification when a new choice rounds to the same number of
    // milliseconds.
    if (m_ind_delay.value != delay) {
        m_ind_delay.value = delay;
        announce(m_ind_delay);
    }
}

void QLAppAudioDriver::announce(const QLWidget& widget) const {
    QLAppNotifyToUI(m_app, widget.widget_id, widget.panel_id);
}

void QLAppAudioDriver::announcePanel() const {
    QLAppNotifyToUI(m_app, -1, QL_AUDIO_DRIVER_PANEL);
}

void QLAppAudioDriver::do_select_rate_delay(QLWgtList* list, int index) {
    if (list == nullptr || index == list->selected_index) {
        return;
    }
    list->selected_index = index;
    // The new row is stored before this call, so a page that reads the list in response sees the
    // new value. The delay follows last, since it is computed from the stored rate.
    QLAppNotifyToUI(list);
    if (auto* driver = dynamic_cast<QLAppAudioDriver*>(list->owner)) {
        driver->update_ind_delay();
    }
}

void QLAppAudioDriver::do_select_buffer_size(QLWgtList* list, int index) {
    auto* driver = list != nullptr ? dynamic_cast<QLAppAudioDriver*>(list->owner) : nullptr;
    if (driver == nullptr) {
        do_select_rate_delay(list, index);
        return;
    }
    // The current row is remembered as the way back if the engine cannot reopen at the new size.
    // It is read through the virtual chosen_buffer_index, because a driver may keep the choice
    // somewhere other than in list 6.
    const int kept = driver->chosen_buffer_index();
    if (index == kept) {
        return;
    }
    const bool was_running = driver->IsRunning();
    // The conditions depend on their order. An index that names no size changes nothing, a stopped
    // driver only stores the row, and the old row is restored only after a failed reopen. Going
    // from row 2 to row 4 while running, a failure puts row 2 back and reopens once more, with
    // that second result ignored.
    if (driver->choose_buffer_index(index) && was_running && !QLAppChangeBufferSize(driver->m_app) &&
        driver->choose_buffer_index(kept)) {
        (void)QLAppChangeBufferSize(driver->m_app);
    }
    // Announced even when the choice was refused or rolled back, so that the pages drop the row
    // the user clicked and show the one in force.
    driver->announce(driver->m_lst_buffer);
    driver->update_ind_delay();
}

bool QLAppAudioDriver::choose_buffer_index(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_lst_buffer.entries.size()) {
        return false;
    }
    m_lst_buffer.selected_index = index;
    return true;
}

void QLAppAudioDriver::do_toggle_check(QLWgtButton* button) {
    if (button == nullptr) {
        return;
    }
    button->on_state = !button->on_state;
    QLAppNotifyToUI(button);
}

void QLAppAudioDriver::do_select_monitor_type(QLWgtList* list, int index) {
    auto* driver = list != nullptr ? dynamic_cast<QLAppAudioDriver*>(list->owner) : nullptr;
    if (driver == nullptr) {
        if (list != nullptr) {
            list->selected_index = index;
        }
        return;
    }
    if (index == list->selected_index) {
        return;
    }
    // The button state is taken before the change so that button 16 is announced only when it
    // flips: going from row 0 to 1 announces it, going from 1 to 2 does not.
    const bool was_on = driver->m_btn_monitor.on_state;
    driver->select_monitor_type(index);
    QLAppNotifyToUI(list);
    if (was_on != driver->m_btn_monitor.on_state) {
        driver->announce(driver->m_btn_monitor);
    }
    // The engine gets the type read back from the list, so an unknown index reaches it as 0 and
    // not as the raw number.
    QLAppChangeMonitorType(driver->m_app, driver->selected_monitor_type());
}
