#pragma once
// The checker model on a manual main queue, connected to a real engine object whose observer records
// every announcement of panel 14 and of the driver panel; the measurements are scripted.

#include "EnvCheckerFakes.h"

#include <QLAppEngine.h>
#include <QLEnvCheckerModel.h>
#include <QLEnvEngineLink.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <QLWgtButton.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace envtest {

class EnvCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
        m_previous = VELTRANO::MainQueue::install(m_queue);
        m_owner = std::make_shared<int>(0);
        s_self = this;
        m_app.Attach(m_owner,
                     [](void*, int widget_id, int panel_id) { s_self->onAnnounced(widget_id, panel_id); });
        model().setChecker(&m_checker);
        model().setWorkerPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                std::chrono::milliseconds(0));
        model().setWorkerHook([this](std::int32_t type) { m_gate.onTest(type); });
        qlenv::attachEnvCheckerToEngine(m_app, model());
    }

    void TearDown() override {
        m_gate.release();
        model().Finalize();
        qlenv::detachEnvCheckerFromEngine(model());
        model().setWorkerHook(nullptr);
        model().setChecker(nullptr);
        m_queue->runPending();
        VELTRANO::MainQueue::install(m_previous);
        s_self = nullptr;
    }

    static qlenv::QLEnvCheckerModel& model() { return *qlenv::QLEnvCheckerModel::getInstance(); }

    /** The configuration the engine would give, with the log context and driver of this test. */
    qlenv::IQLEnvCheckerModel::CONFIG_PRM config(bool with_driver = true) {
        qlenv::IQLEnvCheckerModel::CONFIG_PRM prm;
        prm.panel_id = 14;
        prm.audio_driver = with_driver ? &m_driver : nullptr;
        prm.rs4_uri = "https://v4.invalid/";
        prm.rs6_uri = "https://v6.invalid/";
        prm.linests_uri = "https://line.invalid/calc_condition";
        prm.upnp_destination = "192.0.2.1";
        prm.linests_prm_uri = m_parameter_uri;
        prm.account_system = &m_account_system;
        prm.log_context = m_log;
        return prm;
    }

    void initialize(bool with_driver = true) {
        model().Initialize(config(with_driver));
        ASSERT_TRUE(pumpUntil([] { return model().hasLinestsPrm(); }));
    }

    /** Runs main-queue tasks until `done` holds; false at the deadline. */
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            m_queue->runPending();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_queue->runPending();
        return done();
    }

    bool pumpUntilState(qlenv::QLENV_STATE state,
                        std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return pumpUntil([state] { return model().state() == state; }, deadline);
    }

    QLWidgetBinder* widget(int id) { return m_app.Target(id, 14, std::string()); }
    int value(int id) { return widget(id)->Value(); }
    int viewState(int id) { return widget(id)->ViewState(); }
    void press(int id) { widget(id)->DoIt(); }
    /** A button event whatever the button's view state (the engine's own route skips the widget). */
    void pressRegardless(int id) { model().NotifyButtonEvent(dynamic_cast<QLWgtButton*>(widget(id))); }

    /** Start, let IPv4 pass and press the start button: the run goes on from V6CHECK. */
    void startFullRun() {
        model().Start();
        ASSERT_TRUE(pumpUntilState(qlenv::QLENV_STATE_V4READY));
        press(2);
    }

    void onAnnounced(int widget_id, int panel_id) {
        m_announced.emplace_back(widget_id, panel_id);
        if (panel_id == 14 && widget_id == 16) {
            m_states.push_back(value(16));
        }
    }

    std::vector<int> announcedWidgets(int panel_id) const {
        std::vector<int> ids;
        for (const auto& [widget_id, panel] : m_announced) {
            if (panel == panel_id) {
                ids.push_back(widget_id);
            }
        }
        return ids;
    }

    static EnvCheckerTest* s_self;
    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue;
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    std::shared_ptr<int> m_owner;
    // Panel 14 answers the process-wide checker, which this engine does not set up itself.
    QLApp_ m_app{QLAppEngineSeam{
        .target = [](int widget_id, int panel_id, const std::string&) -> std::optional<QLWidgetBinder*> {
            if (panel_id != qlenv::kEnvCheckerPanelId) {
                return std::nullopt;
            }
            return model().Target(widget_id, qlenv::kEnvCheckerPanelId);
        }}};
    ScriptedChecker m_checker;
    RecordingDriver m_driver;
    std::shared_ptr<RecordingLogContext> m_log = std::make_shared<RecordingLogContext>();
    WorkerGate m_gate;
    std::string m_account_system = "hvid";
    // Empty, and no deployment file: the parameter download fails at once and the defaults stay.
    std::string m_parameter_uri;
    std::vector<std::pair<int, int>> m_announced;
    std::vector<int> m_states;
};

inline EnvCheckerTest* EnvCheckerTest::s_self = nullptr;

}  // namespace envtest
