#pragma once

#include "IQLAppAudioDriver.h"

#include <QLWgtList.h>

#include <cstdint>
#include <vector>

/**
 * The one audio driver the engine holds: owns the program's fixed driver list, offers the available
 * drivers in widget 1 of panel 1, keeps one of them current and forwards every other operation to it.
 * A switch always runs Stop and Finalize on the old driver, then Initialize and Detect on the new one.
 * Main thread only.
 */
class QLAppDrvSelector final : public IQLAppAudioDriver {
public:
    /** Picks the default driver among `drivers` (for example the first available of a preference). */
    using DefaultChooser = IQLAppAudioDriver* (*)(const std::vector<IQLAppAudioDriver*>& drivers);

    /** `drivers` in offering order; `chooser` null means the first driver. */
    QLAppDrvSelector(std::vector<IQLAppAudioDriver*> drivers, DefaultChooser chooser);
    ~QLAppDrvSelector() override = default;
    QLAppDrvSelector(const QLAppDrvSelector&) = delete;
    QLAppDrvSelector& operator=(const QLAppDrvSelector&) = delete;
    QLAppDrvSelector(QLAppDrvSelector&&) = delete;
    QLAppDrvSelector& operator=(QLAppDrvSelector&&) = delete;

    /** Rebuilds the list of available drivers; changes no driver state and announces nothing. */
    void DetectDrivers();
    IQLAppAudioDriver* DefaultDriver() const;
    IQLAppAudioDriver* CurrentDriver() const { return m_current; }
    const std::vector<IQLAppAudioDriver*>& Drivers() const { return m_drivers; }
    const std::vector<IQLAppAudioDriver*>& Availables() const { return m_availables; }

    /** Id 1: the driver list; any other id: the current driver's widget. */
    QLWidgetBinder* Target(int widget_id) override;
    const char* DriverName() const override;
    std::int32_t DriverNameID() const override;
    bool IsAvailable() override;
    /** Hands the context to every driver; the first call makes the default driver current. */
    void SetContext(QLApp* app, RTP_SES_CTX* ctx) override;
    bool Initialize() override;
    void Finalize() override;
    void Detect() override;
    bool Start() override;
    void Stop() override;
    bool IsRunning() override;
    void GetPreference(QLAudioDriverConfig& config) override;
    /**
     * The current driver's `SetPreference` when the configured driver name is its own. Otherwise
     * switches to the available driver of that name and applies it there; with no such driver it
     * falls back to the default driver without applying the configuration.
     */
    void SetPreference(const QLAudioDriverConfig& config) override;
    /** Switches to the default driver and loads its defaults. */
    void LoadDefaults() override;
    void SetViewState(QL_VIEW_STATE state) override;
    void UpdateInfo() override;
    void GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) override;

    /** The user picked entry `index` of the driver list. */
    static void do_select_audio_driver(QLWgtList* list, int index);

private:
    void stopAndFinalizeCurrent();
    void makeCurrent(IQLAppAudioDriver* driver);
    /** Stops the program when the list and the available drivers disagree at `index`. */
    void checkAgreement(int index) const;
    int availableIndex(const IQLAppAudioDriver* driver) const;

    QL_VIEW_STATE m_view_state = QL_VIEW_STATE_HIDE;
    QLWgtList m_list;
    std::vector<IQLAppAudioDriver*> m_availables;
    IQLAppAudioDriver* m_current = nullptr;
    const std::vector<IQLAppAudioDriver*> m_drivers;
    const DefaultChooser m_chooser;
};

/** The process-wide selector and its two helpers, made by the platform with its fixed driver list. */
QLAppDrvSelector* QLAppAudioDriverSelector();
/** Rebuilds the process-wide selector's driver list. */
void QLAppDrv_DetectDrivers();
/** `UpdateInfo` of the process-wide selector's current driver. */
void QLAppDrv_UpdateInfo();
