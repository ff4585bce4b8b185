#pragma once

#include "IQLAppAudioDriver.h"
#include "QLAudioDriverConfig.h"

#include <QLWgtButton.h>
#include <QLWgtIndicator.h>
#include <QLWgtList.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** The two sample rates a driver offers. */
inline constexpr std::int32_t SAMPLE_RATES[] = {44100, 48000};
inline constexpr std::size_t SAMPLE_RATE_COUNT = 2;

/** The audio-driver panel's id. */
inline constexpr int QL_AUDIO_DRIVER_PANEL = 1;

/**
 * Base of every concrete audio driver: owns panel 1's widgets 2 to 16, the stored configuration and the
 * start/stop bookkeeping; a driver fills in the two start phases. A driver is a static instance that
 * lives for the whole run. Main thread only.
 *
 * Two view-state cells: widgets that may act point at the panel cell (`SetViewState` writes it), widgets
 * that only show point at the fixed cell (1 after the first `SetContext`). Both are 0 before it.
 */
class QLAppAudioDriver : public IQLAppAudioDriver {
public:
    enum WidgetId : int {
        kDriverList = 1,
        kDevice = 2,
        kInputDevice = 3,
        kOutputDevice = 4,
        kSampleRate = 5,
        kBufferSize = 6,
        kDelay = 7,
        kButton8 = 8,
        kMonitorType = 9,
        kInputChannel1 = 10,
        kInputChannel2 = 11,
        kInputAsStereo = 12,
        kInputChannel3 = 13,
        kOutputChannel1 = 14,
        kOutputChannel2 = 15,
        kMonitorOn = 16,
    };

    QLAppAudioDriver(std::int32_t name_id, const char* name);
    ~QLAppAudioDriver() override = default;
    QLAppAudioDriver(const QLAppAudioDriver&) = delete;
    QLAppAudioDriver& operator=(const QLAppAudioDriver&) = delete;
    QLAppAudioDriver(QLAppAudioDriver&&) = delete;
    QLAppAudioDriver& operator=(QLAppAudioDriver&&) = delete;

    QLWidgetBinder* Target(int widget_id) override;
    const char* DriverName() const override { return m_name; }
    std::int32_t DriverNameID() const override { return m_name_id; }
    /** A first call makes the panel active; a later one stops and finalises the driver first. */
    void SetContext(QLApp* app, RTP_SES_CTX* ctx) override;
    /** Returns true at once when running; otherwise runs `Start_Phase2` and keeps its result. */
    bool Start() override;
    /** Runs `Stop_Phase2` only when running. */
    void Stop() override;
    bool IsRunning() override { return m_is_running; }
    void SetViewState(QL_VIEW_STATE state) override { m_view_state = state; }
    void UpdateInfo() override {}
    /** Reads (and thereby clears) the session engine's render-interval log. */
    void GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) override;

    /** The driver-specific start; true when the audio runs. */
    virtual bool Start_Phase2() = 0;
    virtual void Stop_Phase2() = 0;
    /** The delay shown by indicator 7 (ms): buffer frames * 1000 / selected rate. */
    virtual unsigned selected_lst_delay_msec();
    /** The buffer size in frames. */
    virtual unsigned selected_lst_delay_sample() { return m_buffer_frames; }

    // Panel operations.
    std::int32_t selected_sample_rate() const;
    /** Selects `rate`, else `fallback`, else entry 0. */
    void select_sample_rate(std::int32_t rate, std::int32_t fallback);
    /** The same after pointing the rate list at the fixed cell (`fixed`) or the panel cell. */
    void select_sample_rate(std::int32_t rate, bool fixed, std::int32_t fallback);
    static void select_int_list_items(QLWgtList& list, const std::vector<std::int32_t>& values,
                                      std::int32_t value, std::int32_t fallback);
    /** Entries := values formatted with `format` (values -1); none gives the single "--". */
    static void assign_int_list_items(QLWgtList& list, const std::vector<std::int32_t>& values,
                                      const char* format, int selection);
    static void select_channel(QLWgtList& list, int index);
    static int selected_channel(const QLWgtList& list) { return list.selected_index; }
    /** Selects the type's row (unknown types count as 0); button 16 is on exactly when it is not 0. */
    void select_monitor_type(int type);
    int selected_monitor_type() const;
    /** Indicator 7 := the delay; announced only when it changed. */
    void update_ind_delay();

    static void do_select_rate_delay(QLWgtList* list, int index);
    /**
     * Buffer-size list: the chosen size changes and a running driver reopens at it through the engine;
     * when it cannot, the size it kept is chosen again and reopened. The list is announced once that
     * is done, so what the pages read is what runs.
     */
    static void do_select_buffer_size(QLWgtList* list, int index);
    static void do_toggle_check(QLWgtButton* button);
    /** Monitor-type list: stores the row, keeps button 16 in step and tells the engine. */
    static void do_select_monitor_type(QLWgtList* list, int index);

    QLApp* app() const { return m_app; }
    RTP_SES_CTX* context() const { return m_ctx; }

protected:
    /** The buffer-size row the musician chose (list 6's selection unless a driver shows another). */
    virtual int chosen_buffer_index() const { return m_lst_buffer.selected_index; }
    /** Makes `index` the chosen row; false when it names no size the driver offers. */
    virtual bool choose_buffer_index(int index);
    /** Announces one widget through the engine. */
    void announce(const QLWidget& widget) const;
    /** Announces the whole panel 1. */
    void announcePanel() const;

    QLApp* m_app = nullptr;
    RTP_SES_CTX* m_ctx = nullptr;
    QL_VIEW_STATE m_view_state = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE m_fixed_view_state = QL_VIEW_STATE_HIDE;

    QLWgtList m_lst_device;
    QLWgtList m_lst_input_device;
    QLWgtList m_lst_output_device;
    QLWgtList m_lst_rate;
    QLWgtList m_lst_buffer;
    QLWgtIndicator m_ind_delay;
    QLWgtButton m_btn_8;
    QLWgtList m_lst_monitor;
    QLWgtList m_lst_input1;
    QLWgtList m_lst_input2;
    QLWgtButton m_btn_stereo;
    QLWgtList m_lst_input3;
    QLWgtList m_lst_output1;
    QLWgtList m_lst_output2;
    QLWgtButton m_btn_monitor;

    std::uint32_t m_buffer_frames = 0;
    const std::int32_t m_name_id;
    const char* const m_name;
    QLAudioDriverConfig m_config;
    bool m_is_running = false;

private:
    QLWidget* widget(int widget_id);
};
