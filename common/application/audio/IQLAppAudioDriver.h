#pragma once

#include "QLAudioDriverConfig.h"

#include <QLViewState.h>
#include <QLWidgetBinder.h>

#include <cstdint>

class QLApp;
struct RTP_SES_CTX;

/**
 * An audio driver as the engine holds it. The engine really holds the driver selector, which forwards
 * to the current driver. Calling order: `SetContext` first, `Initialize` and `Detect` when a driver
 * becomes current, then `SetPreference` / `GetPreference` and `Start` / `Stop`. Main thread only.
 */
class IQLAppAudioDriver {
public:
    /** The panel-1 widget with that id, or the shared undefined widget. Never null. */
    virtual QLWidgetBinder* Target(int widget_id) = 0;
    /** The display name ("JACK", "ALSA", "VST mode"). */
    virtual const char* DriverName() const = 0;
    /** 20 JACK, 21 VST mode, 22 ALSA. */
    virtual std::int32_t DriverNameID() const = 0;
    /** Whether the driver can be offered now. */
    virtual bool IsAvailable() = 0;
    /** Hands over the engine and the session-engine instance; null arguments change nothing. */
    virtual void SetContext(QLApp* app, RTP_SES_CTX* ctx) = 0;
    virtual bool Initialize() = 0;
    virtual void Finalize() = 0;
    /** Scans the devices and refreshes the device lists. */
    virtual void Detect() = 0;
    /** Starts the audio; true when it runs. */
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    /** Writes the driver's current configuration. */
    virtual void GetPreference(QLAudioDriverConfig& config) = 0;
    /** Applies a configuration to the panel. */
    virtual void SetPreference(const QLAudioDriverConfig& config) = 0;
    /** Puts the panel to the driver's defaults. */
    virtual void LoadDefaults() = 0;
    /** Shows, greys or hides the panel (nothing is announced). */
    virtual void SetViewState(QL_VIEW_STATE state) = 0;
    virtual void UpdateInfo() = 0;
    /** Interval statistics between audio cycles (ms); 0, 0, 0 when there are none. */
    virtual void GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) = 0;

    virtual ~IQLAppAudioDriver() = default;

protected:
    IQLAppAudioDriver() = default;
    IQLAppAudioDriver(const IQLAppAudioDriver&) = default;
    IQLAppAudioDriver& operator=(const IQLAppAudioDriver&) = default;
    IQLAppAudioDriver(IQLAppAudioDriver&&) = default;
    IQLAppAudioDriver& operator=(IQLAppAudioDriver&&) = default;
};
