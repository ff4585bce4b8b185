// The program's fixed driver list and its process-wide selector: JACK first whenever a server answers,
// ALSA for users without JACK, and "VST mode".

#include "AlsaDeviceBackend.h"
#include "JackDeviceBackend.h"
#include "QLAppDrvDevice.h"

#include <QLAppDrvSelector.h>
#include <QLAppDrvSmem.h>

#include <vector>

namespace {

constexpr std::int32_t kJackNameId = 20;
constexpr std::int32_t kAlsaNameId = 22;

VELTRANO::AudioDevice::JackDeviceBackend& jackBackend() {
    static VELTRANO::AudioDevice::JackDeviceBackend backend;
    return backend;
}

VELTRANO::AudioDevice::AlsaDeviceBackend& alsaBackend() {
    static VELTRANO::AudioDevice::AlsaDeviceBackend backend;
    return backend;
}

QLAppDrvDevice& jackDriver() {
    static QLAppDrvDevice driver(kJackNameId, "JACK", jackBackend());
    return driver;
}

QLAppDrvDevice& alsaDriver() {
    static QLAppDrvDevice driver(kAlsaNameId, "ALSA", alsaBackend());
    return driver;
}

QLAppDrvSmem& vstDriver() {
    static QLAppDrvSmem driver;
    return driver;
}

/** JACK when a server answers, else ALSA: programs start on JACK whenever a server runs. */
IQLAppAudioDriver* chooseDefault(const std::vector<IQLAppAudioDriver*>& /*drivers*/) {
    if (jackDriver().IsAvailable()) {
        return &jackDriver();
    }
    return &alsaDriver();
}

}  // namespace

QLAppDrvSelector* QLAppAudioDriverSelector() {
    static QLAppDrvSelector selector({&jackDriver(), &alsaDriver(), &vstDriver()}, chooseDefault);
    return &selector;
}

void QLAppDrv_DetectDrivers() {
    QLAppAudioDriverSelector()->DetectDrivers();
}

void QLAppDrv_UpdateInfo() {
    QLAppAudioDriverSelector()->UpdateInfo();
}
