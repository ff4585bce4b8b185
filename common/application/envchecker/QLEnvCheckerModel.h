#pragma once

#include "IQLEnvCheckerModel.h"
#include "QLEnvQueue.h"
#include "QLEnvRatings.h"
#include "QLEnvTypes.h"

#include <QLWgtUndef.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qlenv {

class QLEnvChecker;

/** The undefined widget of the checker's panel: hidden, reads 0, does nothing. */
class QLWgtEnvUndef final : public QLWgtUndef {};

/**
 * The checker's model: a table-driven state machine on the main thread, a worker thread that runs one
 * slow test at a time, and two event queues between them. Each run carries a tag (the steady clock in
 * ms when it began); requests and results of an earlier run are dropped by their tag whenever they
 * arrive. The panel's widgets are process-wide and bound by `Initialize`.
 *
 * Threads: `Initialize`, `Finalize`, `Start`, `Stop`, `NotifyButtonEvent`, `Target` and `DoProcess` on the
 * main thread; the worker reports through `NotifyTestUnitResult`, which any thread may call.
 */
class QLEnvCheckerModel final : public IQLEnvCheckerModel {
public:
    static QLEnvCheckerModel* getInstance();

    void Initialize(const CONFIG_PRM& config) override;
    void Finalize() override;
    void Start() override;
    void Stop() override;
    void DoProcess() override;
    QLWidgetBinder* Target(std::int32_t widget_id, std::int32_t panel_id) override;
    void SetNotifyFunc(void* context, NotifyFunc func) override;
    void SetRequestProcessToUIFunc(void* context, RequestProcessFunc func) override;
    void NotifyButtonEvent(QLWgtButton* button) override;

    /** Queues a test unit's result for the main thread (any thread). */
    void NotifyTestUnitResult(std::int32_t type, const QLEnvResult& result, std::uint32_t tag);
    /** Queues the end of a test unit for the main thread (any thread). */
    void NotifyTestUnitFinished(std::int32_t type, bool passed);
    /** Hands a test to the worker with the current run tag (any thread). */
    void RequestTest(const QLENV_TEST_REQUEST_PRM& request);

    /** The tests the worker runs; null: the process-wide `checker_instance`. Set before `Initialize`. */
    void setChecker(QLEnvChecker* checker) { m_checker = checker; }
    QLEnvChecker& checker() const;
    /** The worker's pauses: between line requests (100 ms), audio type (10 ms), audio performance
     *  (1000 ms). Set before `Initialize`. */
    void setWorkerPauses(std::chrono::milliseconds line, std::chrono::milliseconds audio_type,
                         std::chrono::milliseconds audio_performance);

    /** Called on the worker at the start of every test with the test's first result type; tests use it
     *  to hold a test while they act. Set before `Initialize`. */
    void setWorkerHook(std::function<void(std::int32_t result_type)> hook) {
        m_worker_hook = std::move(hook);
    }

    QLENV_STATE state() const { return m_state; }
    QLENV_SUBSTATE substate() const { return m_substate; }
    std::uint32_t runTag() const { return m_tag.load(); }
    bool isInitialized() const { return m_initialized.load(); }
    const CONFIG_PRM& config() const { return m_config; }
    QLEnvLinestsPrm linestsPrm() const;
    /** Whether the worker has read the line-status parameters of its current start. */
    bool hasLinestsPrm() const { return m_has_linests_prm.load(); }

    QLEnvCheckerModel(const QLEnvCheckerModel&) = delete;
    QLEnvCheckerModel& operator=(const QLEnvCheckerModel&) = delete;
    QLEnvCheckerModel(QLEnvCheckerModel&&) = delete;
    QLEnvCheckerModel& operator=(QLEnvCheckerModel&&) = delete;

private:
    QLEnvCheckerModel() = default;
    ~QLEnvCheckerModel() override = default;

    using Transition = void (*)(QLEnvCheckerModel& model, const QLENV_EVENT& event);
    using BeforeAction = void (*)(QLEnvCheckerModel& model);
    using AfterAction = void (*)(QLEnvCheckerModel& model, const QLENV_EVENT& event);

    template <void (QLEnvCheckerModel::*kStep)(const QLENV_EVENT&)>
    static void onEvent(QLEnvCheckerModel& model, const QLENV_EVENT& event) {
        (model.*kStep)(event);
    }
    template <void (QLEnvCheckerModel::*kStep)()>
    static void onEntry(QLEnvCheckerModel& model) {
        (model.*kStep)();
    }

    static const Transition kTransitions[QLENV_STATE_COUNT];
    static const BeforeAction kBeforeActions[QLENV_STATE_COUNT];
    static const AfterAction kAfterActions[QLENV_STATE_COUNT];

    void handleIrregularEvent(const QLENV_EVENT& event);
    void appendUiEvent(const QLENV_EVENT& event);
    void notify(std::int32_t widget_id);
    void notifyDriverPanel();
    void setState(QLENV_STATE state);
    void setState(QLENV_STATE state, QLENV_SUBSTATE substate);
    void newRunTag();
    void chg_all_states(QL_VIEW_STATE state);
    void chg_rechk_vs_and_ntfy(QL_VIEW_STATE state);
    void requestTestFor(QLEnvWorkerAction action);
    void sendUsageEvent();

    // Transitions.
    void NONE_Transition(const QLENV_EVENT& event);
    void INIT_Transition(const QLENV_EVENT& event);
    void V4CHECK_Transition(const QLENV_EVENT& event);
    void V4UNAVL_Transition(const QLENV_EVENT& event);
    void V4READY_Transition(const QLENV_EVENT& event);
    void V6CHECK_Transition(const QLENV_EVENT& event);
    void LINETYPECHECK_Transition(const QLENV_EVENT& event);
    void LINESTSCHECK_Transition(const QLENV_EVENT& event);
    void AUDTYPECHECK_Transition(const QLENV_EVENT& event);
    void AUDPERCHECK_Transition(const QLENV_EVENT& event);
    void CPUPERCHECK_Transition(const QLENV_EVENT& event);
    void END_Transition(const QLENV_EVENT& event);
    void DUMMY_Transition(const QLENV_EVENT& event);
    /** True when the event is the terminate button (then the run starts over). */
    bool terminated(const QLENV_EVENT& event);

    // Before-test actions.
    void NONE_Action_before_test();
    void INIT_Action_before_test();
    void V4CHECK_Action_before_test();
    void V4UNAVL_Action_before_test();
    void V4READY_Action_before_test();
    void V6CHECK_Action_before_test();
    void LINETYPECHECK_Action_before_test();
    void LINESTSCHECK_Action_before_test();
    void AUDTYPECHECK_Action_before_test();
    void AUDPERCHECK_Action_before_test();
    void CPUPERCHECK_Action_before_test();
    void END_Action_before_test();
    void DUMMY_Action_before_test();

    // After-test actions.
    void V4CHECK_Action_after_test(const QLENV_EVENT& event);
    void V6CHECK_Action_after_test(const QLENV_EVENT& event);
    void LINETYPECHECK_Action_after_test(const QLENV_EVENT& event);
    void LINESTSCHECK_Action_after_test(const QLENV_EVENT& event);
    void AUDTYPECHECK_Action_after_test(const QLENV_EVENT& event);
    void AUDPERCHECK_Action_after_test(const QLENV_EVENT& event);
    void CPUPERCHECK_Action_after_test(const QLENV_EVENT& event);
    void DUMMY_Action_after_test(const QLENV_EVENT& event);

    // Worker side.
    void startThread();
    void joinThread();
    void workerLoop();
    void setLinestsPrm();
    /** Sleeps on the worker; `Finalize` cuts it short. */
    void pause(std::chrono::milliseconds duration);
    void enterTest(std::int32_t result_type) const;
    static void V4CHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);
    static void V6CHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);
    static void LINETYPECHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);
    static void LINESTSCHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);
    static void AUDTYPECHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);
    static void AUDPERCHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);
    static void CPUPERCHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request);

    CONFIG_PRM m_config;
    QLENV_STATE m_state = QLENV_STATE_NONE;
    QLENV_SUBSTATE m_substate = QLENV_SUBSTATE_FULL;
    std::atomic<std::uint32_t> m_tag{0};
    bool m_ipv6_reachable = false;
    std::int32_t m_nat_type = 4;

    mutable std::mutex m_prm_mutex;
    QLEnvLinestsPrm m_linests_prm;
    std::atomic<bool> m_has_linests_prm{false};

    unsigned m_interval_min = 0;
    unsigned m_interval_max = 0;
    double m_interval_spread = 0.0;
    double m_line_mean = 0.0;
    double m_line_deviation = 0.0;
    std::string m_device_name;

    void* m_notify_context = nullptr;
    NotifyFunc m_notify = nullptr;
    std::atomic<void*> m_request_context{nullptr};
    std::atomic<RequestProcessFunc> m_request_process{nullptr};

    QLEnvQueue m_ui_queue;
    QLEnvQueue m_worker_queue;
    std::mutex m_worker_mutex;
    std::condition_variable m_worker_wake;
    std::thread m_worker;
    std::atomic<bool> m_initialized{false};

    QLEnvChecker* m_checker = nullptr;
    std::chrono::milliseconds m_line_pause{100};
    std::chrono::milliseconds m_audio_type_pause{10};
    std::chrono::milliseconds m_audio_performance_pause{1000};
    std::function<void(std::int32_t)> m_worker_hook;
};

}  // namespace qlenv
