/*
 * Carries the session's audio over the shared-memory I/O module by handing start, stop and setup
 * to its smem_io functions. Initialize and Start_Phase2 pass their result codes through update_ui,
 * which turns them into a message and the delay indicator. The panel and m_config hold the rate
 * separately: Start_Phase2 moves the panel's selection, and GetPreference copies it into m_config
 * before handing that out.
 */
#include "QLAppDrvSmem.h"

#include <QLAppEntry.h>
#include <QLWgtUndef.h>

#include <smem_io.h>

QLAppDrvSmem::QLAppDrvSmem() : QLAppAudioDriver(kNameId, kName) {
    // The buffer of one 10 ms cycle at 44100 Hz, the I/O module's interval before its first cycle.
    const std::uint32_t interval_ms = smem_io_getintval() != 0 ? smem_io_getintval() : 10;
    // Integer division in two steps: 10 ms gives 1000 / 10 = 100 cycles a second, and 44100 / 100
    // = 441 frames.
    m_config.buffer_size = m_config.sample_rate / static_cast<std::int32_t>(1000 / interval_ms);
    m_config.monitor_type = QL_MONITOR_TYPE_2;
    m_config.input_as_stereo = true;
    m_lst_monitor.selected_index = QL_MONITOR_TYPE_2;
    m_btn_stereo.on_state = true;
    m_ind_delay.view_state = &m_view_state;
}

QLWidgetBinder* QLAppDrvSmem::Target(int widget_id) {
    if (widget_id == kDevice) {
        return QLAppWidgetUndefined();
    }
    return QLAppAudioDriver::Target(widget_id);
}

bool QLAppDrvSmem::Initialize() {
    return update_ui(smem_io_init(), 19);
}

void QLAppDrvSmem::Finalize() {
    smem_io_deinit();
}

void QLAppDrvSmem::SetPreference(const QLAudioDriverConfig& /*config*/) {
    // The plug-in's host decides the format; a stored configuration has nothing to apply here.
}

void QLAppDrvSmem::GetPreference(QLAudioDriverConfig& config) {
    m_config.sample_rate = selected_sample_rate();
    config = m_config;
}

bool QLAppDrvSmem::Start_Phase2() {
    SMEM_IO_STARTRESULT result{};
    const std::int32_t started = smem_io_start(m_ctx, &result, false);
    const bool is_ok = update_ui(started, 20);
    // When a successful start reports rate 0, the panel keeps its rate and the method still
    // returns true.
    if (is_ok && result.rate != 0) {
        if (static_cast<std::uint32_t>(selected_sample_rate()) != result.rate) {
            select_sample_rate(static_cast<std::int32_t>(result.rate), 44100);
        }
        update_ind_delay();
        announce(m_lst_rate);
    }
    return is_ok;
}

void QLAppDrvSmem::Stop_Phase2() {
    smem_io_stop();
}

unsigned QLAppDrvSmem::selected_lst_delay_msec() {
    return smem_io_getintval();
}

bool QLAppDrvSmem::update_ui(std::int32_t result, int message) {
    const bool is_ok = result == 0;
    QLAppDisplayMessage(m_ind_delay.app, is_ok ? 0 : message);
    // A failure sets the delay to 0, so that an earlier cycle length does not stay beside the
    // error message.
    m_ind_delay.value = is_ok ? static_cast<std::int32_t>(smem_io_getintval()) : 0;
    announce(m_ind_delay);
    return is_ok;
}
