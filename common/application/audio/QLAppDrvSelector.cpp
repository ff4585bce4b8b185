/*
 * Keeps one audio driver current and passes the engine's calls on to it, answering with neutral
 * values while there is none. DetectDrivers builds the visible list and m_availables side by side,
 * so one row number serves both; the switching code depends on that. A switch can come from the
 * user's pick, from a stored configuration or from loading defaults, and each goes through
 * stopAndFinalizeCurrent and then makeCurrent. SetContext has to precede SetPreference, which
 * aborts the program otherwise.
 */
#include "QLAppDrvSelector.h"

#include "QLAppAudioDriver.h"

#include <QLAppEntry.h>
#include <QLWgtUndef.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

QLAppDrvSelector::QLAppDrvSelector(std::vector<IQLAppAudioDriver*> drivers, DefaultChooser chooser)
    : m_drivers(std::move(drivers)), m_chooser(chooser) {
    m_list.panel_id = QL_AUDIO_DRIVER_PANEL;
    m_list.widget_id = QLAppAudioDriver::kDriverList;
    m_list.view_state = &m_view_state;
    m_list.owner = this;
    m_list.select_handler = do_select_audio_driver;
}

IQLAppAudioDriver* QLAppDrvSelector::DefaultDriver() const {
    if (m_chooser != nullptr) {
        // A chooser may decline by returning null; the first driver is then used, available or
        // not. Null comes back only when there are no drivers at all.
        if (IQLAppAudioDriver* chosen = m_chooser(m_drivers)) {
            return chosen;
        }
    }
    return m_drivers.empty() ? nullptr : m_drivers.front();
}

void QLAppDrvSelector::DetectDrivers() {
    // Row 0 stands unless the current driver is met below, so a current driver that is no longer
    // available leaves the first row selected while m_current stays as it is.
    m_list.selected_index = 0;
    m_list.entries.clear();
    m_list.entry_values.clear();
    m_availables.clear();
    for (IQLAppAudioDriver* driver : m_drivers) {
        if (!driver->IsAvailable()) {
            continue;
        }
        if (driver == m_current) {
            // The size before the push is the row this driver is about to get. With three drivers
            // of which the second is unavailable, the third lands in row 1.
            m_list.selected_index = static_cast<std::int32_t>(m_availables.size());
        }
        m_availables.push_back(driver);
        m_list.entries.emplace_back(driver->DriverName());
        m_list.entry_values.push_back(driver->DriverNameID());
    }
}

int QLAppDrvSelector::availableIndex(const IQLAppAudioDriver* driver) const {
    for (std::size_t i = 0; i < m_availables.size(); ++i) {
        if (m_availables[i] == driver) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void QLAppDrvSelector::checkAgreement(int index) const {
    // The bounds are tested before the names are compared, so a negative or too large index ends
    // in the abort and not in a read past the vectors.
    const bool agrees = m_list.entries.size() == m_availables.size() && index >= 0 &&
                        static_cast<std::size_t>(index) < m_availables.size() &&
                        m_list.entries[static_cast<std::size_t>(index)] ==
                            m_availables[static_cast<std::size_t>(index)]->DriverName();
    if (!agrees) {
        std::fprintf(stderr, "audio driver list and available drivers disagree at entry %d\n", index);
        std::abort();
    }
}

void QLAppDrvSelector::stopAndFinalizeCurrent() {
    if (m_current != nullptr) {
        m_current->Stop();
        m_current->Finalize();
    }
}

void QLAppDrvSelector::makeCurrent(IQLAppAudioDriver* driver) {
    m_current = driver;
    if (m_current != nullptr) {
        m_current->Initialize();
        // Detect runs whatever Initialize returned, so the device lists are refreshed for the new
        // driver in either case.
        m_current->Detect();
    }
}

QLWidgetBinder* QLAppDrvSelector::Target(int widget_id) {
    // The driver list belongs to the selector and must stay reachable with no current driver,
    // because it is the widget used to pick one.
    if (widget_id == QLAppAudioDriver::kDriverList) {
        return &m_list;
    }
    if (m_current == nullptr) {
        return QLAppWidgetUndefined();
    }
    return m_current->Target(widget_id);
}

const char* QLAppDrvSelector::DriverName() const {
    return m_current != nullptr ? m_current->DriverName() : "";
}

std::int32_t QLAppDrvSelector::DriverNameID() const {
    return m_current != nullptr ? m_current->DriverNameID() : 0;
}

bool QLAppDrvSelector::IsAvailable() {
    return m_current != nullptr && m_current->IsAvailable();
}

void QLAppDrvSelector::SetContext(QLApp* app, RTP_SES_CTX* ctx) {
    if (app == nullptr || ctx == nullptr) {
        return;
    }
    // The current driver is shut down before any driver receives the new context.
    // QLAppAudioDriver::SetContext also finalises on a repeated call, so Finalize must tolerate
    // running twice in a row.
    stopAndFinalizeCurrent();
    m_list.app = app;
    for (IQLAppAudioDriver* driver : m_drivers) {
        driver->SetContext(app, ctx);
    }
    if (m_current == nullptr) {
        // The default driver is only recorded here; its Initialize and Detect are left to the
        // caller through the forwarding methods. A later call keeps the driver already chosen.
        m_current = DefaultDriver();
        m_view_state = QL_VIEW_STATE_SHOW;
    }
}

bool QLAppDrvSelector::Initialize() {
    return m_current != nullptr && m_current->Initialize();
}

void QLAppDrvSelector::Finalize() {
    if (m_current != nullptr) {
        m_current->Finalize();
    }
}

void QLAppDrvSelector::Detect() {
    if (m_current != nullptr) {
        m_current->Detect();
    }
}

bool QLAppDrvSelector::Start() {
    return m_current != nullptr && m_current->Start();
}

void QLAppDrvSelector::Stop() {
    if (m_current != nullptr) {
        m_current->Stop();
    }
}

bool QLAppDrvSelector::IsRunning() {
    return m_current != nullptr && m_current->IsRunning();
}

void QLAppDrvSelector::GetPreference(QLAudioDriverConfig& config) {
    if (m_current != nullptr) {
        m_current->GetPreference(config);
    }
}

void QLAppDrvSelector::SetPreference(const QLAudioDriverConfig& config) {
    if (m_list.app == nullptr || m_current == nullptr) {
        std::fprintf(stderr, "audio driver configuration applied before the selector has its context\n");
        std::abort();
    }
    // With a matching name the driver is neither stopped nor initialised again; only its panel
    // settings are replaced.
    if (config.driver_name == m_current->DriverName()) {
        m_current->SetPreference(config);
        return;
    }
    stopAndFinalizeCurrent();
    IQLAppAudioDriver* fallback = DefaultDriver();
    int found = -1;
    // The search covers the drivers found by the last DetectDrivers. Before the first such call
    // the list is empty and every other name ends at the default driver.
    for (std::size_t i = 0; i < m_availables.size(); ++i) {
        if (config.driver_name == m_availables[i]->DriverName()) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        makeCurrent(fallback);
        const int index = availableIndex(fallback);
        // The default driver may be missing from the available ones, in which case the list keeps
        // its old row.
        if (index >= 0) {
            m_list.selected_index = index;
        }
        return;
    }
    checkAgreement(found);
    m_list.selected_index = found;
    makeCurrent(m_availables[static_cast<std::size_t>(found)]);
    m_current->SetPreference(config);
}

void QLAppDrvSelector::LoadDefaults() {
    // The shutdown also happens when the default driver is already current, so it is initialised
    // and scanned afresh before its defaults are loaded.
    stopAndFinalizeCurrent();
    makeCurrent(DefaultDriver());
    const int index = availableIndex(m_current);
    if (index >= 0) {
        m_list.selected_index = index;
    }
    if (m_current != nullptr) {
        m_current->LoadDefaults();
    }
}

void QLAppDrvSelector::SetViewState(QL_VIEW_STATE state) {
    // This cell governs the driver list alone; the other widgets of the panel follow cells inside
    // the driver, hence the second step.
    m_view_state = state;
    if (m_current != nullptr) {
        m_current->SetViewState(state);
    }
}

void QLAppDrvSelector::UpdateInfo() {
    if (m_current != nullptr) {
        m_current->UpdateInfo();
    }
}

void QLAppDrvSelector::GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) {
    if (m_current != nullptr) {
        m_current->GetDeviceIntervalLog(minimum, maximum, spread);
        return;
    }
    minimum = 0;
    maximum = 0;
    spread = 0.0;
}

void QLAppDrvSelector::do_select_audio_driver(QLWgtList* list, int index) {
    auto* self = list != nullptr ? dynamic_cast<QLAppDrvSelector*>(list->owner) : nullptr;
    if (self == nullptr) {
        return;
    }
    list->selected_index = index;
    // The old driver is stopped and finalised before the new one is initialised, so the two do not
    // run at once. Picking the current row again goes through the same full restart.
    self->stopAndFinalizeCurrent();
    self->checkAgreement(index);
    self->makeCurrent(self->m_availables[static_cast<std::size_t>(index)]);
    // The engine is told last, when m_current already points to the new driver and its devices
    // have been scanned.
    QLAppChangeDriver(list->app);
}
