/*
 * Answers a driver's calls from plain public fields that a test sets beforehand and reads
 * afterwards. The driver lists the devices a test added, and a start is judged by the next queued
 * status or, once the queue is empty, by looking up both devices and their rates. A start that
 * succeeds sets the period that is reported until the driver stops. The class never calls the
 * listener itself: a test raises a notice by calling it, on its own thread.
 */
#pragma once

// A device backend for unit tests: virtual devices with the rates they take, a queue of statuses to
// answer the next starts with, the requests it was asked to run, and notices raised on demand.

#include <AudioDeviceBackend.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace VELTRANO::TestDrivers {

class FakeAudioBackend final : public AudioDevice::IAudioDeviceBackend {
public:
    struct Device {
        AudioDevice::DeviceInfo info;
        std::set<std::uint32_t> rates = {44100, 48000};
    };

    bool isAvailable() override { return available; }
    bool initialize() override {
        ++initializes;
        return true;
    }
    void finalize() override { ++finalizes; }
    bool listDevices(std::vector<AudioDevice::DeviceInfo>& out) override {
        out.clear();
        ++lists;
        // The hook runs before the devices are copied, so a device it adds belongs to this same
        // listing. It also runs when the listing then fails.
        if (on_list) {
            on_list();
        }
        if (!list_readable) {
            return false;
        }
        for (const Device& device : devices) {
            out.push_back(device.info);
        }
        return true;
    }
    AudioDevice::StartStatus start(RTP_SES_CTX*, const AudioDevice::StartRequest& request,
                                   AudioDevice::StartResult* result) override {
        // Recorded before the outcome is known, so refused starts count too and a retry shows up
        // as a second request.
        requests.push_back(request);
        AudioDevice::StartStatus status = AudioDevice::StartStatus::ok;
        if (!statuses.empty()) {
            // A queued answer replaces the checks below, even for a device that is not in the
            // table.
            status = statuses.front();
            statuses.pop_front();
        } else {
            for (const std::string& uid : {request.input_uid, request.output_uid}) {
                const Device* device = find(uid);
                if (device == nullptr) {
                    // A missing device outranks a refused rate on either side: this overwrites an
                    // earlier unsupportedFormat, and the test for ok below keeps a later rate from
                    // replacing it.
                    status = AudioDevice::StartStatus::deviceMissing;
                } else if (device->rates.count(request.rate) == 0 && status == AudioDevice::StartStatus::ok) {
                    status = AudioDevice::StartStatus::unsupportedFormat;
                }
            }
        }
        if (status == AudioDevice::StartStatus::ok) {
            period = running_period != 0 ? running_period : request.buffer_frames;
            if (result != nullptr) {
                result->rate = reported_rate != 0 ? reported_rate : request.rate;
                result->period_frames = period;
            }
        }
        return status;
    }
    void stop() override {
        ++stops;
        period = 0;
    }
    std::uint32_t currentPeriod() const override { return period; }
    void setListener(AudioDevice::BackendListener value) override { listener = std::move(value); }

    void add(const std::string& name, std::uint32_t inputs, std::uint32_t outputs) {
        devices.push_back({{name, "uid:" + name, inputs, outputs}, {44100, 48000}});
    }
    // Null for an unknown uid. The pointer leads into `devices`, so adding or erasing a device can
    // invalidate it.
    const Device* find(const std::string& uid) const {
        for (const Device& device : devices) {
            if (device.info.uid == uid) {
                return &device;
            }
        }
        return nullptr;
    }

    bool available = true;
    bool list_readable = true;
    std::vector<Device> devices;
    std::deque<AudioDevice::StartStatus> statuses;
    std::vector<AudioDevice::StartRequest> requests;
    std::uint32_t reported_rate = 0;
    std::uint32_t running_period = 0;
    std::uint32_t period = 0;
    int lists = 0;
    /** Runs inside each listing (a notice the listing itself causes, for instance). */
    std::function<void()> on_list;
    int initializes = 0;
    int finalizes = 0;
    int stops = 0;
    AudioDevice::BackendListener listener;
};

}  // namespace VELTRANO::TestDrivers
