#pragma once

// An initialised engine as the engine model leaves it before the boot check: the program's own driver
// list (JACK kept unavailable, so "ALSA" is the default and "VST mode" the other entry), MIDI without a
// backend and the core's stand-ins. The widgets the checker presses record their presses instead of
// running their handlers (joins and leaves need a room); the driver list records its selection (with
// whether the settings panel was open) and then really switches the driver.

#include <QLBootChecker.h>

#include <QLAppDrvSelector.h>
#include <QLAppEngine.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>
#include <QLMainWidgets.h>
#include <QLWgtList.h>

#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <StandinCoreContext.h>
#include <EngineSettings.h>
#include <TempFolder.h>

#include <sys/stat.h>
#include <StandinStudioManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bootcheck_test {

class BootCheckEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // No JACK server of this machine may answer: the list must be the same everywhere.
        setenv("JACK_DEFAULT_SERVER", "veltrano-boot-check-no-server", 1);
        m_previous_queue = VELTRANO::MainQueue::install(m_queue);
        m_studio_manager =
            std::make_shared<VELTRANO::CoreStandin::StandinStudioManager>(&m_engine.getStudio());
        m_core = VELTRANO::CoreStandin::StandinCoreContext::makeDefault();
        auto parts = m_core->parts();
        parts.studio_data_source = m_studio_manager;
        parts.studio_delegate = m_studio_manager;
        m_settings =
            VELTRANO::CoreStandin::makeSettingsManager(m_settings_folder.path().string(), &m_engine, "");
        parts.settings_manager = m_settings;
        m_core->setParts(parts);

        QLAppInitParam param;
        param.audio_driver = QLAppAudioDriverSelector();
        param.midi_in = &m_midi_in;
        param.midi_out = &m_midi_out;
        ASSERT_TRUE(m_engine.Initialize(param));
        m_engine.SetCoreContext(m_core, nullptr, nullptr, nullptr);
        // The model's start-up before the boot check.
        QLAppDrv_DetectDrivers();
        m_engine.Prepare(true);
        m_engine.Wakeup(false);
        ASSERT_EQ(selectedDriver(), "ALSA");

        s_current = this;
        QLMainWidgets& main = m_engine.mainWidgets();
        // Outside a room the leave and join buttons are inert; here they are active and only record.
        // A user is logged in (the login widget itself stays at "logged out"): a link's nickname makes
        // the engine recompute the join buttons, and it keeps them live only for a logged-in user.
        main.service_user_id.text = "boot-check-user";
        main.in_session_cell = QL_VIEW_STATE_SHOW;
        main.join_cell = QL_VIEW_STATE_SHOW;
        for (const auto& [id, label] : std::map<int, std::string>{
                 {23, "publish"}, {24, "join 24"}, {25, "join 25"}, {26, "join 26"}, {27, "leave"}}) {
            auto* button = dynamic_cast<QLWgtButton*>(main.widget(id));
            ASSERT_NE(button, nullptr);
            button->press_handler = &recordPress;
            m_labels[button] = label;
        }
        m_list = dynamic_cast<QLWgtList*>(m_engine.Target(1, 1, ""));
        ASSERT_NE(m_list, nullptr);
        m_original_select = m_list->select_handler;
        m_list->select_handler = &recordSelect;
        m_checker.SetAppInstance(&m_engine);
        m_checker.SetDriverSelector(QLAppAudioDriverSelector());
    }

    void TearDown() override {
        if (m_list != nullptr) {
            m_list->select_handler = m_original_select;
        }
        m_engine.Finalize(true);
        if (m_studio_manager) {
            m_studio_manager->setStudio(nullptr);
        }
        m_queue->runPending();
        VELTRANO::MainQueue::install(m_previous_queue);
        s_current = nullptr;
    }

    /** The name the driver list shows as selected ("" when the index lies outside). */
    std::string selectedDriver() const {
        QLWidgetBinder* list = const_cast<QLApp_&>(m_engine).Target(1, 1, "");
        const int index = list->Value();
        const auto& names = list->List();
        return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                       : "";
    }

    /** Selects an entry of the driver list as the user would, without recording it. */
    void selectDriver(const std::string& name) {
        const auto& names = m_list->List();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                m_original_select(m_list, static_cast<int>(i));
                return;
            }
        }
        FAIL() << "no driver " << name;
    }

    /** A boot event as `CheckBootParam` makes it for `uri`, without looking at the bridge block. */
    QLBootEvent* eventFor(const std::string& uri, bool plugin_running = false) {
        auto* event = new QLBootEvent;
        event->app = &m_engine;
        event->vst_mode = plugin_running ? 1 : 0;
        event->vst_warning = QLBootUriInfo_ReadLaunchUri(uri, plugin_running, &event->uri_info) ? 1 : 0;
        return event;
    }

    QLApp_& engine() { return m_engine; }
    QLBootChecker& checker() { return m_checker; }
    const std::vector<std::string>& presses() const { return m_presses; }
    /** The inode of "preferences.json" (0 while there is none): every save writes a new file that
     *  replaces the old one, so a save changes it. */
    ino_t preferencesFile() const {
        struct stat status {};
        return ::stat(m_settings_folder.file("preferences.json").c_str(), &status) == 0 ? status.st_ino : 0;
    }

private:
    static void recordPress(QLWgtButton* button) {
        s_current->m_presses.push_back(s_current->m_labels[button]);
    }
    static void recordSelect(QLWgtList* list, int index) {
        const bool open = s_current->m_engine.isPresentedSettingsPanel();
        s_current->m_presses.push_back("select " + list->entries.at(static_cast<size_t>(index)) +
                                       (open ? " in the open panel" : " with the panel closed"));
        s_current->m_original_select(list, index);
    }

    inline static BootCheckEngine* s_current = nullptr;

    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous_queue;
    QLMIDIINDevice m_midi_in{PLATFORM_MIDI_BACKEND_NONE};
    QLMIDIOUTDevice m_midi_out{PLATFORM_MIDI_BACKEND_NONE};
    std::shared_ptr<VELTRANO::CoreStandin::StandinStudioManager> m_studio_manager;
    std::shared_ptr<VELTRANO::CoreStandin::StandinCoreContext> m_core;
    veltrano_test::TempFolder m_settings_folder;
    std::shared_ptr<VELTRANO::SettingsManager> m_settings;
    std::map<const QLWgtButton*, std::string> m_labels;
    std::vector<std::string> m_presses;
    QLWgtList* m_list = nullptr;
    QLWgtList::SelectHandler m_original_select = nullptr;
    QLBootChecker m_checker{[](void*) {}};
    // Last: destroyed first, while everything it points at still lives.
    QLApp_ m_engine;
};

}  // namespace bootcheck_test
