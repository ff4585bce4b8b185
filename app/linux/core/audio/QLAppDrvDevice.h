#pragma once

#include "AudioDeviceBackend.h"

#include <QLAppAudioDriver.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

/**
 * The driver for the machine's audio devices over one backend (JACK id 20, ALSA id 22). The user picks
 * an input and an output device, a rate, a buffer size and the channels; at start the driver checks the
 * choice, builds the channel maps and lets the backend run the bridge exchange on the devices, trying
 * the other rate once after 0.6 s when the first attempt fails. Messages: 0 good start, 19 device or
 * port missing or gone, 20 could not start, 21 format not supported. Main thread only; backend notices
 * reach it through the main queue.
 */
class QLAppDrvDevice final : public QLAppAudioDriver {
public:
    /** Buffer sizes in frames offered by list 6; the default is 64 (index 2). */
    static const std::vector<std::int32_t>& bufsize_list();
    static constexpr int kDefaultBufferIndex = 2;

    /** The backend must outlive the driver. */
    QLAppDrvDevice(std::int32_t name_id, const char* name,
                   VELTRANO::AudioDevice::IAudioDeviceBackend& backend);
    ~QLAppDrvDevice() override;
    QLAppDrvDevice(const QLAppDrvDevice&) = delete;
    QLAppDrvDevice& operator=(const QLAppDrvDevice&) = delete;
    QLAppDrvDevice(QLAppDrvDevice&&) = delete;
    QLAppDrvDevice& operator=(QLAppDrvDevice&&) = delete;

    QLWidgetBinder* Target(int widget_id) override;
    bool IsAvailable() override { return m_backend.isAvailable(); }
    bool Initialize() override;
    void Finalize() override;
    /** Re-reads the devices; a remembered device that is still there keeps its channel lists. */
    void Detect() override;
    void GetPreference(QLAudioDriverConfig& config) override;
    void SetPreference(const QLAudioDriverConfig& config) override;
    void LoadDefaults() override;
    bool Start_Phase2() override;
    void Stop_Phase2() override;
    /** While running, the period the device runs; otherwise list 6's size. */
    unsigned selected_lst_delay_sample() override;

    /** The device table of the last `Detect`. */
    const std::vector<VELTRANO::AudioDevice::DeviceInfo>& devices() const { return m_devices; }
    /** The request of the last start attempt that reached the backend. */
    const VELTRANO::AudioDevice::StartRequest& lastRequest() const { return m_last_request; }
    /** How long the start waits before its second attempt (0.6 s). */
    void setRetryDelay(std::chrono::milliseconds delay) { m_retry_delay = delay; }

    static void do_select_audio_device(QLWgtList* list, int index);
    static void do_select_channel(QLWgtList* list, int index);
    static void do_select_channel_ex(QLWgtList* list, int index);

protected:
    /** While the list shows the period in force, the row chosen before it. */
    int chosen_buffer_index() const override;
    /** Only the rows of `bufsize_list` can be chosen (not the period in force shown beside them). */
    bool choose_buffer_index(int index) override;

private:
    /** The channel lists that depend on a device list, and whether it is the input side. */
    struct Dependents {
        QLWgtList* first;
        QLWgtList* second;
        QLWgtList* third;  // list 13 on the input side, else null
        bool is_input;
    };
    Dependents dependentsOf(const QLWgtList& device_list);
    QLWgtList* partnerOf(const QLWgtList& channel_list);
    void selectDevice(QLWgtList& list, int index);
    void selectChannel(QLWgtList& list, int index);
    void selectChannelEx(int index);
    /** Checks the choice and fills the request; false when it cannot be run. */
    bool setupRequest(std::uint32_t rate, VELTRANO::AudioDevice::StartRequest& request);
    const VELTRANO::AudioDevice::DeviceInfo* findDevice(const QLWgtList& list, bool inputs) const;
    void onDevicesChanged();
    void onPeriodChanged();
    /** While running: the buffer-size list shows the period in force (an entry of its own when it is
     *  none of the list's sizes), which a server may have kept against the one chosen. */
    void showPeriodInForce();
    /** The list's own sizes again, with the musician's choice selected. */
    void showChosenPeriod();

    VELTRANO::AudioDevice::IAudioDeviceBackend& m_backend;
    std::vector<VELTRANO::AudioDevice::DeviceInfo> m_devices;
    VELTRANO::AudioDevice::StartRequest m_last_request;
    std::chrono::milliseconds m_retry_delay{600};
    /** Lets queued notices find out that the driver is gone, and whether a Detect is queued already. */
    struct Alive {
        explicit Alive(QLAppDrvDevice* owner) : driver(owner) {}
        QLAppDrvDevice* driver;
        std::atomic<bool> detect_queued{false};
    };
    std::shared_ptr<Alive> m_alive;
    /** The buffer-size row chosen before the list showed the period in force; -1 when it shows the
     *  chosen one. */
    int m_chosen_buffer_index = -1;
};
