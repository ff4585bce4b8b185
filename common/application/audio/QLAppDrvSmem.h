#pragma once

#include "QLAppAudioDriver.h"

#include <cstdint>

/**
 * "VST mode" (id 21): the session's audio comes from and goes to a workstation plug-in through the
 * bridge block. The driver owns no device; starting it starts the shared-memory I/O thread in VST mode.
 * The plug-in's host decides rate and block size, so the panel only shows the rate the I/O module
 * reports and, as the delay, the length of the last cycle. Main thread only.
 */
class QLAppDrvSmem final : public QLAppAudioDriver {
public:
    static constexpr std::int32_t kNameId = 21;
    static constexpr const char* kName = "VST mode";

    QLAppDrvSmem();

    /** Id 2 is not offered. */
    QLWidgetBinder* Target(int widget_id) override;
    bool IsAvailable() override { return true; }
    /** Resets the I/O module's last-cycle values: indicator 7 shows 10 and the message is cleared. */
    bool Initialize() override;
    void Finalize() override;
    void Detect() override {}
    void SetPreference(const QLAudioDriverConfig& config) override;
    void LoadDefaults() override {}
    /** The stored configuration with the rate the panel shows. */
    void GetPreference(QLAudioDriverConfig& config) override;
    bool Start_Phase2() override;
    void Stop_Phase2() override;
    /** The length of the last audio cycle (ms). */
    unsigned selected_lst_delay_msec() override;

private:
    /** Shows message 0 (result 0) or `message`, sets indicator 7 and announces it. */
    bool update_ui(std::int32_t result, int message);
};
