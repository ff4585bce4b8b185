/*
 * Runs a step-by-step check of network, audio and CPU as a state machine whose events pass through
 * a main-thread queue. DoProcess takes one event, lets the current state's transition pick the
 * next state, then runs that state's before-action, which usually queues a test for the worker
 * thread. The worker posts the result back; the after-action fills the widgets and posts a
 * finished event, and that event drives the next transition. A run tag stamped on requests and
 * results separates runs, so results of an ended run are dropped. Initialize has to come before
 * Start, since it clears both queues and starts the worker, and Finalize joins the worker again.
 */
#include "QLEnvCheckerModel.h"

#include <IQLAppAudioDriver.h>
#include <ILogContext.h>
#include <QLEnvChecker.h>
#include <QLEnvEndpoints.h>
#include <QLWgtButton.h>
#include <QLWgtIndicator.h>
#include <QLWgtList.h>
#include <qlt_http.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace qlenv {

namespace {

// The panel's view-state cells; one write shows, hides or disables a whole group.
QL_VIEW_STATE wgt_view_state_state_ind = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_term_btn = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_rechkv4_btn = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_start_btn = QL_VIEW_STATE_HIDE;
// One cell for all four recheck buttons: a single write changes them together, but each button
// still needs its own notify, which chg_rechk_vs_and_ntfy sends.
QL_VIEW_STATE wgt_view_state_recheck_btns = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_v6_ind = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_linetype_ind = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_linests_ind = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_linests_list = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_audtype_ind = QL_VIEW_STATE_HIDE;
QL_VIEW_STATE wgt_view_state_audrslt_ind = QL_VIEW_STATE_HIDE;
// Shared by the CPU score and the CPU result indicators, so both appear and disappear together.
QL_VIEW_STATE wgt_view_state_cpurslt_ind = QL_VIEW_STATE_HIDE;

// The list chg_all_states and Initialize walk. A new cell has to be added here too, or it keeps
// its old state when the panel is hidden as a whole.
QL_VIEW_STATE* const all_wgt_states[] = {
    &wgt_view_state_state_ind,    &wgt_view_state_term_btn,     &wgt_view_state_rechkv4_btn,
    &wgt_view_state_start_btn,    &wgt_view_state_recheck_btns, &wgt_view_state_v6_ind,
    &wgt_view_state_linetype_ind, &wgt_view_state_linests_ind,  &wgt_view_state_linests_list,
    &wgt_view_state_audtype_ind,  &wgt_view_state_audrslt_ind,  &wgt_view_state_cpurslt_ind,
};

QLWgtButton wgt_env_rechkv4;
QLWgtButton wgt_env_start;
QLWgtButton wgt_env_rechkline;
QLWgtButton wgt_env_rechkaud;
QLWgtButton wgt_env_rechkcpu;
QLWgtButton wgt_env_rechkall;
QLWgtIndicator wgt_env_v6rslt;
QLWgtIndicator wgt_env_linetype;
QLWgtIndicator wgt_env_linests;
QLWgtList wgt_env_linests_list;
QLWgtIndicator wgt_env_audtype;
QLWgtIndicator wgt_env_audrslt;
QLWgtIndicator wgt_env_cpuscore;
QLWgtIndicator wgt_env_cpurslt;
QLWgtButton wgt_env_term;
QLWgtIndicator wgt_env_teststate;
QLWgtIndicator wgt_env_testsubstate;
QLWgtEnvUndef wgt_env_undef;

// Widget ids double as indexes into kPanel, so the two must be kept in the same order. Initialize
// and Target take kIdTestSubstate as the highest id; a widget added after it needs that bound
// moved.
enum : std::int32_t {
    kIdRecheckV4 = 1,
    kIdStart = 2,
    kIdRecheckLine = 3,
    kIdRecheckAudio = 4,
    kIdRecheckCpu = 5,
    kIdRecheckAll = 6,
    kIdV6 = 7,
    kIdLineType = 8,
    kIdLineStatus = 9,
    kIdLineList = 10,
    kIdAudioType = 11,
    kIdAudioResult = 12,
    kIdCpuScore = 13,
    kIdCpuResult = 14,
    kIdTerminate = 15,
    kIdTestState = 16,
    kIdTestSubstate = 17,
    // Not an index into kPanel: it is sent to the notify callback after all cells were changed at
    // once, in place of one call per widget.
    kIdWholePanel = -1,
};

// Slot 0 is empty so that an id can be used as the index without subtracting 1: id 7 gives
// kPanel[7], the IPv6 indicator. Loops over the panel therefore start at 1.
QLWidget* const kPanel[] = {
    nullptr,
    &wgt_env_rechkv4,
    &wgt_env_start,
    &wgt_env_rechkline,
    &wgt_env_rechkaud,
    &wgt_env_rechkcpu,
    &wgt_env_rechkall,
    &wgt_env_v6rslt,
    &wgt_env_linetype,
    &wgt_env_linests,
    &wgt_env_linests_list,
    &wgt_env_audtype,
    &wgt_env_audrslt,
    &wgt_env_cpuscore,
    &wgt_env_cpurslt,
    &wgt_env_term,
    &wgt_env_teststate,
    &wgt_env_testsubstate,
};

// Shared body of the range callbacks below; each one differs only in its upper bound, and the
// lower bound is 0 throughout.
template <int kMax>
void rangeUpTo(const QLWgtIndicator* /*indicator*/, int& min, int& max) {
    min = 0;
    max = kMax;
}
void v6rslt_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<1>(w, min, max);
}
void linetype_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<12>(w, min, max);
}
void linests_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<3>(w, min, max);
}
void audtype_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<5>(w, min, max);
}
void audrslt_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<3>(w, min, max);
}
void cpuscore_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<5000>(w, min, max);
}
void cpurslt_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<3>(w, min, max);
}
// The value shown is m_state itself, so the bound follows the state tables: counting from NONE at
// 0, END sits at 11. A state inserted before END moves this bound.
void teststate_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<11>(w, min, max);
}
void testsubstate_range(const QLWgtIndicator* w, int& min, int& max) {
    rangeUpTo<3>(w, min, max);
}

struct ButtonBinding {
    QLWgtButton* button;
    QL_VIEW_STATE* cell;
};
// Initialize walks this table to give each button its press handler and view-state cell. A button
// left out would have an id and an owner but no handler from here.
const ButtonBinding buttons[] = {
    {&wgt_env_rechkv4, &wgt_view_state_rechkv4_btn},    {&wgt_env_start, &wgt_view_state_start_btn},
    {&wgt_env_rechkline, &wgt_view_state_recheck_btns}, {&wgt_env_rechkaud, &wgt_view_state_recheck_btns},
    {&wgt_env_rechkcpu, &wgt_view_state_recheck_btns},  {&wgt_env_rechkall, &wgt_view_state_recheck_btns},
    {&wgt_env_term, &wgt_view_state_term_btn},
};

// Ties an indicator to the callback that reports its limits and to the cell that shows or hides
// it. Several indicators may point to the same cell.
struct IndicatorBinding {
    QLWgtIndicator* indicator;
    QLWgtIndicator::RangeFunction range;
    QL_VIEW_STATE* cell;
};
const IndicatorBinding indicators[] = {
    {&wgt_env_v6rslt, v6rslt_range, &wgt_view_state_v6_ind},
    {&wgt_env_linetype, linetype_range, &wgt_view_state_linetype_ind},
    {&wgt_env_linests, linests_range, &wgt_view_state_linests_ind},
    {&wgt_env_audtype, audtype_range, &wgt_view_state_audtype_ind},
    {&wgt_env_audrslt, audrslt_range, &wgt_view_state_audrslt_ind},
    {&wgt_env_cpuscore, cpuscore_range, &wgt_view_state_cpurslt_ind},
    {&wgt_env_cpurslt, cpurslt_range, &wgt_view_state_cpurslt_ind},
    {&wgt_env_teststate, teststate_range, &wgt_view_state_state_ind},
    {&wgt_env_testsubstate, testsubstate_range, &wgt_view_state_state_ind},
};

// Passes a press on to the model that owns the button, where it is only queued; the state changes
// later in DoProcess. A button without an owner, which Initialize sets, is ignored.
void do_btnevent(QLWgtButton* button) {
    if (button != nullptr && button->checker_owner != nullptr) {
        button->checker_owner->NotifyButtonEvent(button);
    }
}

void do_listevent(QLWgtList* /*list*/, int /*index*/) {}

// Put in place of a null callback by the setters and by Initialize, so that the stored pointers
// can be called.
void dummy_ntfyfunc(void* /*context*/, std::int32_t /*widget_id*/, std::int32_t /*panel_id*/) {}
void dummy_reqprcsfunc(void* /*context*/, IQLEnvCheckerModel* /*model*/) {}

bool isFinished(const QLENV_EVENT& event, std::int32_t type) {
    return event.kind == QLENV_EVENT_TEST_FINISHED && event.result_type == type;
}

// Buttons are told apart by address, which works because the panel's widgets are single objects
// with static storage.
bool isButton(const QLENV_EVENT& event, const QLWgtButton& button) {
    return event.kind == QLENV_EVENT_BUTTON && event.button == &button;
}

// Needs both a clean error code and a non-zero value: error 0 with value 0 counts as a failure,
// and so does error 5 with value 1.
bool succeeded(const QLEnvResult& result) {
    return result.error == 0 && result.value != 0;
}

// Keeps the low 32 bits of the millisecond clock, which wrap after about 49.7 days. That does no
// harm to the tag's use, as tags are compared for equality and not for order.
std::uint32_t steadyTag() {
    return static_cast<std::uint32_t>(steadyClockMs() & 0xFFFFFFFFu);
}

}  // namespace

// Indexed by m_state, as are the two tables below, so the entries must stand in the order of the
// QLENV_STATE values. A new state needs an entry at the same position in all three.
const QLEnvCheckerModel::Transition QLEnvCheckerModel::kTransitions[QLENV_STATE_COUNT] = {
    &onEvent<&QLEnvCheckerModel::NONE_Transition>,
    &onEvent<&QLEnvCheckerModel::INIT_Transition>,
    &onEvent<&QLEnvCheckerModel::V4CHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::V4UNAVL_Transition>,
    &onEvent<&QLEnvCheckerModel::V4READY_Transition>,
    &onEvent<&QLEnvCheckerModel::V6CHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::LINETYPECHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::LINESTSCHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::AUDTYPECHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::AUDPERCHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::CPUPERCHECK_Transition>,
    &onEvent<&QLEnvCheckerModel::END_Transition>,
    &onEvent<&QLEnvCheckerModel::DUMMY_Transition>,
};

// Called after the transition, with the state it chose. These actions set up the widgets for the
// state and, where it has a test, hand that test to the worker.
const QLEnvCheckerModel::BeforeAction QLEnvCheckerModel::kBeforeActions[QLENV_STATE_COUNT] = {
    &onEntry<&QLEnvCheckerModel::NONE_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::INIT_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::V4CHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::V4UNAVL_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::V4READY_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::V6CHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::LINETYPECHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::LINESTSCHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::AUDTYPECHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::AUDPERCHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::CPUPERCHECK_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::END_Action_before_test>,
    &onEntry<&QLEnvCheckerModel::DUMMY_Action_before_test>,
};

// Called when a worker result arrives. States that start no worker test have the dummy here, so a
// result that reaches them has no effect.
const QLEnvCheckerModel::AfterAction QLEnvCheckerModel::kAfterActions[QLENV_STATE_COUNT] = {
    &onEvent<&QLEnvCheckerModel::DUMMY_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::DUMMY_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::V4CHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::DUMMY_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::DUMMY_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::V6CHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::LINETYPECHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::LINESTSCHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::AUDTYPECHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::AUDPERCHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::CPUPERCHECK_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::DUMMY_Action_after_test>,
    &onEvent<&QLEnvCheckerModel::DUMMY_Action_after_test>,
};

// Gives callers that know only the interface the same object as QLEnvCheckerModel::getInstance.
IQLEnvCheckerModel* getQLEnvCheckerModelInstance() {
    return QLEnvCheckerModel::getInstance();
}

QLEnvCheckerModel* QLEnvCheckerModel::getInstance() {
    static QLEnvCheckerModel* instance = new QLEnvCheckerModel();  // lives to the end of the process
    return instance;
}

// A checker set in m_checker takes precedence; without one the tests use the shared instance.
QLEnvChecker& QLEnvCheckerModel::checker() const {
    return m_checker != nullptr ? *m_checker : checker_instance();
}

// Sets how long the worker waits after each line probe and during the two audio tests. A duration
// of zero or less makes pause return at once.
void QLEnvCheckerModel::setWorkerPauses(std::chrono::milliseconds line, std::chrono::milliseconds audio_type,
                                        std::chrono::milliseconds audio_performance) {
    m_line_pause = line;
    m_audio_type_pause = audio_type;
    m_audio_performance_pause = audio_performance;
}

// Returns a copy made under the lock, because the worker may be replacing the values while the
// main thread rates a line.
QLEnvLinestsPrm QLEnvCheckerModel::linestsPrm() const {
    std::lock_guard<std::mutex> lock(m_prm_mutex);
    return m_linests_prm;
}

// ---- lifecycle -------------------------------------------------------------------------------------

void QLEnvCheckerModel::Initialize(const CONFIG_PRM& config) {
    if (m_initialized.load()) {
        return;
    }
    for (std::int32_t id = 1; id <= kIdTestSubstate; ++id) {
        kPanel[id]->widget_id = id;
        kPanel[id]->panel_id = config.panel_id;
        kPanel[id]->checker_owner = this;
    }
    for (const ButtonBinding& binding : buttons) {
        binding.button->press_handler = do_btnevent;
        binding.button->view_state = binding.cell;
    }
    for (const IndicatorBinding& binding : indicators) {
        binding.indicator->range_function = binding.range;
        binding.indicator->view_state = binding.cell;
    }
    wgt_env_linests_list.view_state = &wgt_view_state_linests_list;
    wgt_env_linests_list.entry_values.clear();
    wgt_env_linests_list.select_handler = do_listevent;
    for (QL_VIEW_STATE* cell : all_wgt_states) {
        *cell = QL_VIEW_STATE_HIDE;
    }

    // The worker reads m_config without a lock. This works because it is filled before startThread
    // and left alone while the thread runs. The copy is shallow for audio_driver and
    // account_system: the objects they point to must outlive the model's use of them.
    m_config = config;
    // An empty address means the built-in default, so a caller may leave out the ones it does not
    // want to change.
    if (m_config.rs4_uri.empty())
        m_config.rs4_uri = defaultRs4Uri();
    if (m_config.rs6_uri.empty())
        m_config.rs6_uri = defaultRs6Uri();
    if (m_config.linests_uri.empty())
        m_config.linests_uri = defaultLinestsUri();
    if (m_config.upnp_destination.empty())
        m_config.upnp_destination = defaultUpnpDestination();
    if (m_config.linests_prm_uri.empty())
        m_config.linests_prm_uri = defaultLinestsPrmUri();

    m_interval_min = 0;
    m_interval_max = 0;
    m_interval_spread = 0.0;
    m_line_mean = 0.0;
    m_line_deviation = 0.0;
    m_device_name.clear();
    m_state = QLENV_STATE_NONE;
    m_substate = QLENV_SUBSTATE_FULL;
    m_ui_queue.clear();
    m_worker_queue.clear();
    if (m_notify == nullptr) {
        m_notify = dummy_ntfyfunc;
    }
    if (m_request_process.load() == nullptr) {
        m_request_process.store(dummy_reqprcsfunc);
    }
    // Must precede startThread: the worker's loop runs only while this flag is set, so a thread
    // started earlier could find it false and leave at once.
    m_initialized.store(true);
    startThread();
}

// Blocks the caller until the worker has left, including the rest of a check that is already
// running. A second call returns at once.
void QLEnvCheckerModel::Finalize() {
    if (!m_initialized.load()) {
        return;
    }
    // The flag has to fall before the empty request is queued. In the other order the worker could
    // take the request, still see the flag set, and go back to waiting on an empty queue, and the
    // join would not return.
    m_initialized.store(false);
    RequestTest(QLENV_TEST_REQUEST_PRM{});  // wakes the worker, which leaves without running it
    joinThread();
}

// Only queues the event. It has an effect in state NONE, where it leads to INIT; the other states'
// transitions do not look for it.
void QLEnvCheckerModel::Start() {
    QLENV_EVENT event;
    event.kind = QLENV_EVENT_START;
    appendUiEvent(event);
}

void QLEnvCheckerModel::Stop() {
    QLENV_EVENT event;
    event.kind = QLENV_EVENT_STOP;
    appendUiEvent(event);
}

void QLEnvCheckerModel::NotifyButtonEvent(QLWgtButton* button) {
    QLENV_EVENT event;
    event.kind = QLENV_EVENT_BUTTON;
    event.button = button;
    appendUiEvent(event);
}

// Called on the worker thread. The tag is the one the request carried, not the current one, so
// that handleIrregularEvent can tell whether the run that asked is still the current one.
void QLEnvCheckerModel::NotifyTestUnitResult(std::int32_t type, const QLEnvResult& result,
                                             std::uint32_t tag) {
    QLENV_EVENT event;
    event.kind = QLENV_EVENT_TEST_RESULT;
    event.tag = tag;
    event.result_type = type;
    event.result = result;
    appendUiEvent(event);
}

// Posted by the after-actions on the main thread. It goes through the queue too, so the state
// changes in its own pass and not in the middle of an after-action.
void QLEnvCheckerModel::NotifyTestUnitFinished(std::int32_t type, bool passed) {
    QLENV_EVENT event;
    event.kind = QLENV_EVENT_TEST_FINISHED;
    event.result_type = type;
    event.passed = passed;
    appendUiEvent(event);
}

void QLEnvCheckerModel::appendUiEvent(const QLENV_EVENT& event) {
    // Queue first, then ask: a DoProcess call caused by the request must already find the event.
    // There is one request per event because DoProcess takes one event per call.
    m_ui_queue.addQueue(event);
    RequestProcessFunc request = m_request_process.load();
    (request != nullptr ? request : dummy_reqprcsfunc)(m_request_context.load(), this);
}

// Stamps the request with the current run tag; the worker skips it if another run has begun by the
// time it is taken out.
void QLEnvCheckerModel::RequestTest(const QLENV_TEST_REQUEST_PRM& request) {
    QLENV_EVENT event;
    event.kind = QLENV_EVENT_TEST_REQUEST;
    event.tag = m_tag.load();
    event.request = request;
    {
        // Adding under the mutex closes the gap between the worker's look at the queue and its
        // going to sleep, in which the wake-up would otherwise be lost.
        std::lock_guard<std::mutex> lock(m_worker_mutex);
        m_worker_queue.addQueue(event);
    }
    m_worker_wake.notify_all();
}

void QLEnvCheckerModel::SetNotifyFunc(void* context, NotifyFunc func) {
    m_notify_context = context;
    m_notify = func != nullptr ? func : dummy_ntfyfunc;
}

void QLEnvCheckerModel::SetRequestProcessToUIFunc(void* context, RequestProcessFunc func) {
    // The context is stored before the function, and appendUiEvent loads them the other way round,
    // so a thread that gets the new function also gets its context.
    m_request_context.store(context);
    m_request_process.store(func != nullptr ? func : dummy_reqprcsfunc);
}

// Answers with the undefined widget instead of null for a foreign panel, an id outside 1 to 17, or
// a model that is not initialised. Ids 0 and 18, for example, both give wgt_env_undef.
QLWidgetBinder* QLEnvCheckerModel::Target(std::int32_t widget_id, std::int32_t panel_id) {
    if (!m_initialized.load() || panel_id != m_config.panel_id || widget_id < 1 ||
        widget_id > kIdTestSubstate) {
        return &wgt_env_undef;
    }
    return kPanel[widget_id];
}

// ---- main-thread processing -----------------------------------------------------------------------

void QLEnvCheckerModel::DoProcess() {
    if (!m_initialized.load()) {
        return;
    }
    QLENV_EVENT event;
    if (!m_ui_queue.getQueue(event)) {
        return;
    }
    handleIrregularEvent(event);
}

// Sorts events into three kinds: a stop works from any state and bypasses the tables, a worker
// result goes to the after-action, and the rest (start, buttons, finished) goes through the
// transition.
void QLEnvCheckerModel::handleIrregularEvent(const QLENV_EVENT& event) {
    if (event.kind == QLENV_EVENT_STOP) {
        setState(QLENV_STATE_NONE, QLENV_SUBSTATE_FULL);
        wgt_env_teststate.value = 0;
        notify(kIdTestState);
        wgt_env_testsubstate.value = 0;
        notify(kIdTestSubstate);
        return;
    }
    if (event.kind == QLENV_EVENT_TEST_RESULT) {
        if (event.tag != m_tag.load()) {
            return;  // a result of a run that is over
        }
        if (event.result_type == QLENV_RESULT_NATTYPE) {
            // Only stored here. The line type is worked out when the UPnP result arrives, which
            // the worker posts after this one. A failed check counts as type 12.
            m_nat_type = event.result.error != 0 ? 12 : event.result.value;
            return;
        }
        if (event.result_type == QLENV_RESULT_LINESTS_ONE) {
            // The list holds the margin below the limit, so a higher entry means a faster answer.
            // With a limit of 200, a delay of 30 gives 170, while a delay of 500 or an error gives
            // 0.
            const std::int32_t limit = linestsPrm().limit_ms;
            const std::int32_t delay =
                event.result.error != 0 ? limit : std::clamp(event.result.value, 0, limit);
            wgt_env_linests_list.entry_values.push_back(limit - delay);
            wgt_view_state_linests_list = QL_VIEW_STATE_SHOW;
            notify(kIdLineList);
            return;
        }
        // The result itself does not change the state. The after-action shows it and posts a
        // finished event, which then reaches the transition table.
        kAfterActions[m_state](*this, event);
        return;
    }
    // The state and substate are announced between the transition and the before-action, so the
    // indicators already name the new state when its test is requested. The before-action follows
    // every event that gets here, also when the transition kept the state.
    kTransitions[m_state](*this, event);
    wgt_env_teststate.value = m_state;
    notify(kIdTestState);
    wgt_env_testsubstate.value = m_substate;
    notify(kIdTestSubstate);
    kBeforeActions[m_state](*this);
}

// Silent unless the model is initialised, so no widget change is announced after Finalize has
// begun.
void QLEnvCheckerModel::notify(std::int32_t widget_id) {
    if (m_initialized.load() && m_notify != nullptr) {
        m_notify(m_notify_context, widget_id, m_config.panel_id);
    }
}

void QLEnvCheckerModel::notifyDriverPanel() {
    if (m_initialized.load() && m_notify != nullptr) {
        m_notify(m_notify_context, m_config.driver_panel_widget_id, m_config.driver_panel_id);
    }
}

// Leaves the substate alone. That is how a partial recheck is remembered across several states
// until the transition that decides between END and the next test.
void QLEnvCheckerModel::setState(QLENV_STATE state) {
    m_state = state;
}

void QLEnvCheckerModel::setState(QLENV_STATE state, QLENV_SUBSTATE substate) {
    m_state = state;
    m_substate = substate;
}

// From here on, results and queued requests with the former tag are ignored. A test that is
// running is not interrupted by this; only its results are dropped.
void QLEnvCheckerModel::newRunTag() {
    m_tag.store(steadyTag());
}

// Changes the cells only; the caller has to notify the panel or the widgets afterwards.
void QLEnvCheckerModel::chg_all_states(QL_VIEW_STATE state) {
    for (QL_VIEW_STATE* cell : all_wgt_states) {
        *cell = state;
    }
}

void QLEnvCheckerModel::chg_rechk_vs_and_ntfy(QL_VIEW_STATE state) {
    wgt_view_state_recheck_btns = state;
    notify(kIdRecheckLine);
    notify(kIdRecheckAudio);
    notify(kIdRecheckCpu);
    notify(kIdRecheckAll);
}

// The tag travels inside the request as well, because the test function has only the request to
// take it from when it posts its result.
void QLEnvCheckerModel::requestTestFor(QLEnvWorkerAction action) {
    RequestTest(QLENV_TEST_REQUEST_PRM{action, this, m_tag.load()});
}

// ---- transitions ----------------------------------------------------------------------------------

bool QLEnvCheckerModel::terminated(const QLENV_EVENT& event) {
    if (!isButton(event, wgt_env_term)) {
        return false;
    }
    setState(QLENV_STATE_INIT, QLENV_SUBSTATE_FULL);
    return true;
}

void QLEnvCheckerModel::NONE_Transition(const QLENV_EVENT& event) {
    if (event.kind == QLENV_EVENT_START) {
        setState(QLENV_STATE_INIT, QLENV_SUBSTATE_FULL);
    }
}

// INIT has no worker test: its own before-action posts the finished event that is awaited here.
void QLEnvCheckerModel::INIT_Transition(const QLENV_EVENT& event) {
    if (event.kind == QLENV_EVENT_TEST_FINISHED) {
        setState(QLENV_STATE_V4CHECK);
    }
}

// The one test whose outcome decides the path: without IPv4 the run stops at V4UNAVL, where the
// user can try again. The later tests go on even when they did not pass.
void QLEnvCheckerModel::V4CHECK_Transition(const QLENV_EVENT& event) {
    if (terminated(event)) {
        return;
    }
    if (isFinished(event, QLENV_RESULT_IPV4)) {
        setState(event.passed ? QLENV_STATE_V4READY : QLENV_STATE_V4UNAVL);
    }
}

void QLEnvCheckerModel::V4UNAVL_Transition(const QLENV_EVENT& event) {
    if (isButton(event, wgt_env_rechkv4)) {
        setState(QLENV_STATE_V4CHECK);
    }
}

void QLEnvCheckerModel::V4READY_Transition(const QLENV_EVENT& event) {
    if (isButton(event, wgt_env_start)) {
        setState(QLENV_STATE_V6CHECK);
    }
}

void QLEnvCheckerModel::V6CHECK_Transition(const QLENV_EVENT& event) {
    if (!terminated(event) && isFinished(event, QLENV_RESULT_IPV6)) {
        setState(QLENV_STATE_LINETYPECHECK);
    }
}

void QLEnvCheckerModel::LINETYPECHECK_Transition(const QLENV_EVENT& event) {
    if (!terminated(event) && isFinished(event, QLENV_RESULT_UPNP)) {
        setState(QLENV_STATE_LINESTSCHECK);
    }
}

void QLEnvCheckerModel::LINESTSCHECK_Transition(const QLENV_EVENT& event) {
    if (!terminated(event) && isFinished(event, QLENV_RESULT_LINESTS_DONE)) {
        // This is where a line recheck ends. Its path is V6CHECK, LINETYPECHECK, LINESTSCHECK,
        // END, while a full run goes on to the audio tests.
        setState(m_substate == QLENV_SUBSTATE_LINE ? QLENV_STATE_END : QLENV_STATE_AUDTYPECHECK);
    }
}

void QLEnvCheckerModel::AUDTYPECHECK_Transition(const QLENV_EVENT& event) {
    if (!terminated(event) && isFinished(event, QLENV_RESULT_AUDTYPE)) {
        setState(QLENV_STATE_AUDPERCHECK);
    }
}

void QLEnvCheckerModel::AUDPERCHECK_Transition(const QLENV_EVENT& event) {
    if (!terminated(event) && isFinished(event, QLENV_RESULT_AUDPER)) {
        // An audio recheck ends here after its two tests; a full run still has the CPU test ahead.
        setState(m_substate == QLENV_SUBSTATE_AUDIO ? QLENV_STATE_END : QLENV_STATE_CPUPERCHECK);
    }
}

void QLEnvCheckerModel::CPUPERCHECK_Transition(const QLENV_EVENT& event) {
    if (!terminated(event) && isFinished(event, QLENV_RESULT_CPU)) {
        setState(QLENV_STATE_END);
    }
}

void QLEnvCheckerModel::END_Transition(const QLENV_EVENT& event) {
    // Whatever happens in END ends the finished run: its late results must not reach the new one.
    newRunTag();
    // The new tag is already set at this point, so the test requested by the next before-action
    // carries it. A recheck does not pass through INIT, which would otherwise supply one. The
    // substate chosen here decides how far the recheck goes.
    if (isButton(event, wgt_env_rechkall)) {
        setState(QLENV_STATE_V4CHECK, QLENV_SUBSTATE_FULL);
    } else if (isButton(event, wgt_env_rechkline)) {
        setState(QLENV_STATE_V6CHECK, QLENV_SUBSTATE_LINE);
    } else if (isButton(event, wgt_env_rechkaud)) {
        setState(QLENV_STATE_AUDTYPECHECK, QLENV_SUBSTATE_AUDIO);
    } else if (isButton(event, wgt_env_rechkcpu)) {
        setState(QLENV_STATE_CPUPERCHECK, QLENV_SUBSTATE_CPU);
    }
}

void QLEnvCheckerModel::DUMMY_Transition(const QLENV_EVENT& /*event*/) {}

// ---- before-test actions --------------------------------------------------------------------------

void QLEnvCheckerModel::NONE_Action_before_test() {
    chg_all_states(QL_VIEW_STATE_HIDE);
    notify(kIdWholePanel);
}

void QLEnvCheckerModel::INIT_Action_before_test() {
    // Has to come before the terminate button's cell is set, since it overwrites that cell along
    // with the others.
    chg_all_states(QL_VIEW_STATE_HIDE);
    wgt_view_state_term_btn = QL_VIEW_STATE_NOOP;
    notify(kIdWholePanel);
    m_ipv6_reachable = false;
    m_nat_type = 4;
    newRunTag();
    m_interval_min = 0;
    m_interval_max = 0;
    m_interval_spread = 0.0;
    m_line_mean = 0.0;
    m_line_deviation = 0.0;
    m_device_name.clear();
    // Moves the machine on to V4CHECK through the queue, in the same way as the finish of a real
    // test.
    NotifyTestUnitFinished(QLENV_RESULT_INIT, true);
}

void QLEnvCheckerModel::V4CHECK_Action_before_test() {
    wgt_view_state_term_btn = QL_VIEW_STATE_NOOP;
    notify(kIdTerminate);
    wgt_view_state_rechkv4_btn = QL_VIEW_STATE_HIDE;
    notify(kIdRecheckV4);
    // A full recheck comes here straight from END, where these buttons are visible. Hiding them
    // keeps a second recheck from being started during the run.
    chg_rechk_vs_and_ntfy(QL_VIEW_STATE_HIDE);
    requestTestFor(V4CHECK_Action_test);
}

void QLEnvCheckerModel::V4UNAVL_Action_before_test() {
    chg_all_states(QL_VIEW_STATE_HIDE);
    wgt_view_state_term_btn = QL_VIEW_STATE_NOOP;
    notify(kIdTerminate);
    wgt_view_state_rechkv4_btn = QL_VIEW_STATE_SHOW;
    notify(kIdRecheckV4);
}

void QLEnvCheckerModel::V4READY_Action_before_test() {
    wgt_view_state_term_btn = QL_VIEW_STATE_NOOP;
    notify(kIdTerminate);
    wgt_view_state_start_btn = QL_VIEW_STATE_SHOW;
    notify(kIdStart);
}

// Reached from V4READY by the start button and from END by a line recheck, so it hides the buttons
// of both. From here to the CPU test the terminate button is shown.
void QLEnvCheckerModel::V6CHECK_Action_before_test() {
    wgt_view_state_term_btn = QL_VIEW_STATE_SHOW;
    notify(kIdTerminate);
    wgt_view_state_v6_ind = QL_VIEW_STATE_HIDE;
    notify(kIdV6);
    wgt_view_state_start_btn = QL_VIEW_STATE_HIDE;
    notify(kIdStart);
    chg_rechk_vs_and_ntfy(QL_VIEW_STATE_HIDE);
    requestTestFor(V6CHECK_Action_test);
}

void QLEnvCheckerModel::LINETYPECHECK_Action_before_test() {
    wgt_view_state_linetype_ind = QL_VIEW_STATE_HIDE;
    notify(kIdLineType);
    // Drops the value of an earlier run, so that the line type does not rest on an old NAT result.
    m_nat_type = 4;
    requestTestFor(LINETYPECHECK_Action_test);
}

void QLEnvCheckerModel::LINESTSCHECK_Action_before_test() {
    wgt_view_state_linests_ind = QL_VIEW_STATE_HIDE;
    notify(kIdLineStatus);
    // rateLine takes the whole list, so entries left from an earlier run would count in the new
    // rating. The list is shown empty and grows with each probe.
    wgt_env_linests_list.entry_values.clear();
    wgt_view_state_linests_list = QL_VIEW_STATE_SHOW;
    notify(kIdLineList);
    requestTestFor(LINESTSCHECK_Action_test);
}

void QLEnvCheckerModel::AUDTYPECHECK_Action_before_test() {
    wgt_view_state_audtype_ind = QL_VIEW_STATE_HIDE;
    notify(kIdAudioType);
    chg_rechk_vs_and_ntfy(QL_VIEW_STATE_HIDE);
    wgt_view_state_term_btn = QL_VIEW_STATE_SHOW;
    notify(kIdTerminate);
    // The driver is started here on the main thread, while the worker merely waits. Its own panel
    // entry is set to the no-op state for the time of the test. Without a driver the test still
    // runs its course and the after-action reports that none is there.
    if (IQLAppAudioDriver* driver = m_config.audio_driver) {
        driver->Start();
        driver->SetViewState(QL_VIEW_STATE_NOOP);
        notifyDriverPanel();
    }
    requestTestFor(AUDTYPECHECK_Action_test);
}

void QLEnvCheckerModel::AUDPERCHECK_Action_before_test() {
    wgt_view_state_audrslt_ind = QL_VIEW_STATE_HIDE;
    notify(kIdAudioResult);
    // Started anew because the after-action of the type test has stopped it. The interval figures
    // read later come from this second run.
    if (IQLAppAudioDriver* driver = m_config.audio_driver) {
        driver->Start();
        driver->SetViewState(QL_VIEW_STATE_NOOP);
        notifyDriverPanel();
    }
    requestTestFor(AUDPERCHECK_Action_test);
}

void QLEnvCheckerModel::CPUPERCHECK_Action_before_test() {
    wgt_view_state_cpurslt_ind = QL_VIEW_STATE_HIDE;
    notify(kIdCpuResult);
    chg_rechk_vs_and_ntfy(QL_VIEW_STATE_HIDE);
    wgt_view_state_term_btn = QL_VIEW_STATE_SHOW;
    notify(kIdTerminate);
    requestTestFor(CPUPERCHECK_Action_test);
}

void QLEnvCheckerModel::END_Action_before_test() {
    // Offers the rechecks again now that no test is pending; the terminate button has nothing left
    // to end.
    chg_rechk_vs_and_ntfy(QL_VIEW_STATE_SHOW);
    wgt_view_state_term_btn = QL_VIEW_STATE_NOOP;
    notify(kIdTerminate);
    sendUsageEvent();
}

void QLEnvCheckerModel::DUMMY_Action_before_test() {}

// ---- after-test actions ---------------------------------------------------------------------------

void QLEnvCheckerModel::V4CHECK_Action_after_test(const QLENV_EVENT& event) {
    NotifyTestUnitFinished(QLENV_RESULT_IPV4, succeeded(event.result));
}

void QLEnvCheckerModel::V6CHECK_Action_after_test(const QLENV_EVENT& event) {
    // Kept for the line type, which is worked out one state later. An unreachable IPv6 server is
    // shown but does not stop the run.
    m_ipv6_reachable = succeeded(event.result);
    wgt_env_v6rslt.value = m_ipv6_reachable ? 1 : 0;
    wgt_view_state_v6_ind = QL_VIEW_STATE_SHOW;
    notify(kIdV6);
    NotifyTestUnitFinished(QLENV_RESULT_IPV6, m_ipv6_reachable);
}

// Runs on the UPnP result, the second of the two from this test, and joins it with the stored NAT
// type and IPv6 outcome.
void QLEnvCheckerModel::LINETYPECHECK_Action_after_test(const QLENV_EVENT& event) {
    wgt_env_linetype.value = make_linetype_from_result(m_nat_type, succeeded(event.result), m_ipv6_reachable);
    wgt_view_state_linetype_ind = QL_VIEW_STATE_SHOW;
    notify(kIdLineType);
    NotifyTestUnitFinished(QLENV_RESULT_UPNP, true);
}

void QLEnvCheckerModel::LINESTSCHECK_Action_after_test(const QLENV_EVENT& /*event*/) {
    // The final result carries no figures of its own; the rating comes from the entries gathered
    // in the list. Mean and deviation are kept for the usage event.
    const QLEnvLineRating rating = rateLine(wgt_env_linests_list.entry_values, linestsPrm());
    m_line_mean = rating.mean_ms;
    m_line_deviation = rating.deviation_ms;
    wgt_env_linests.value = rating.rating;
    wgt_view_state_linests_ind = QL_VIEW_STATE_SHOW;
    notify(kIdLineStatus);
    NotifyTestUnitFinished(QLENV_RESULT_LINESTS_DONE, true);
}

void QLEnvCheckerModel::AUDTYPECHECK_Action_after_test(const QLENV_EVENT& /*event*/) {
    IQLAppAudioDriver* driver = m_config.audio_driver;
    std::int32_t name_id = 0;
    std::int32_t buffer_frames = 0;
    if (driver != nullptr) {
        // Read while the driver still runs: a running driver reports the period its server really uses,
        // which may differ from the size the user picked.
        QLAudioDriverConfig config;
        driver->GetPreference(config);
        buffer_frames = config.buffer_size;
        driver->Stop();
        driver->SetViewState(QL_VIEW_STATE_SHOW);
        notifyDriverPanel();
        name_id = driver->DriverNameID();
    }
    bool passed = false;
    // With no driver, name_id and buffer_frames are still 0 and the first argument is false. The
    // call also sets passed, which goes into the finished event.
    wgt_env_audtype.value = audioTypeOf(driver != nullptr, name_id, buffer_frames, passed);
    wgt_view_state_audtype_ind = QL_VIEW_STATE_SHOW;
    notify(kIdAudioType);
    NotifyTestUnitFinished(QLENV_RESULT_AUDTYPE, passed);
}

void QLEnvCheckerModel::AUDPERCHECK_Action_after_test(const QLENV_EVENT& /*event*/) {
    IQLAppAudioDriver* driver = m_config.audio_driver;
    if (driver != nullptr) {
        driver->Stop();
        driver->Detect();
        driver->GetDeviceIntervalLog(m_interval_min, m_interval_max, m_interval_spread);
        driver->SetViewState(QL_VIEW_STATE_SHOW);
        notifyDriverPanel();
        QLAudioDriverConfig config;
        driver->GetPreference(config);
        // Some configurations name one device for both directions and others name them separately;
        // when the common name is empty the output device's name is used.
        m_device_name = config.device_name.empty() ? config.output_device_name : config.device_name;
        wgt_env_audrslt.value = audioPerformanceRating(m_interval_min, m_interval_max, m_interval_spread);
    } else {
        m_interval_min = 0;
        m_interval_max = 0;
        m_interval_spread = 0.0;
        m_device_name.clear();
        // Without a driver nothing was measured, so the figures kept for the usage event are
        // cleared and the rating is fixed at 3, the top of the range in audrslt_range.
        wgt_env_audrslt.value = 3;
    }
    wgt_view_state_audrslt_ind = QL_VIEW_STATE_SHOW;
    notify(kIdAudioResult);
    NotifyTestUnitFinished(QLENV_RESULT_AUDPER, true);
}

void QLEnvCheckerModel::CPUPERCHECK_Action_after_test(const QLENV_EVENT& event) {
    wgt_env_cpuscore.value = cpuScore(event.result);
    // This cell serves both CPU indicators, so it is set once, before either of them is announced.
    wgt_view_state_cpurslt_ind = QL_VIEW_STATE_SHOW;
    notify(kIdCpuScore);
    wgt_env_cpurslt.value = cpuRating(event.result);
    notify(kIdCpuResult);
    NotifyTestUnitFinished(QLENV_RESULT_CPU, event.result.error == 0);
}

void QLEnvCheckerModel::DUMMY_Action_after_test(const QLENV_EVENT& /*event*/) {}

// ---- usage event ----------------------------------------------------------------------------------

void QLEnvCheckerModel::sendUsageEvent() {
    // The lock keeps the log context alive for the length of this call. If its owner has already
    // released it, or logging is off, nothing is sent.
    const std::shared_ptr<VELTRANO::ILogContext> log = m_config.log_context.lock();
    if (!log || !log->isEnabledLog()) {
        return;
    }
    evtlog::EVENT_LOG event;
    event.account_system = m_config.account_system != nullptr ? *m_config.account_system : std::string();
    event.value = 0;
    event.category = "user_attribute";
    event.event_name = "env_checker";
    event.text_params["audio_device_name"] = m_device_name;
    // The keys are the usage-event schema's existing columns, reused for the checker's outcomes.
    std::map<std::string, std::int64_t>& ints = event.int_params;
    ints["timestamp"] = wgt_env_v6rslt.value;
    ints["has_roompassword"] = wgt_env_linetype.value;
    // The cast cuts off the fraction: a mean of 12.9 is sent as 12. The deviation and the interval
    // spread are treated the same way.
    ints["has_roomdesc"] = static_cast<std::int64_t>(m_line_mean);
    ints["record_take"] = static_cast<std::int64_t>(m_line_deviation);
    ints["local_rtpsesid"] = wgt_env_linests.value;
    ints["remote_rtpsesid"] = wgt_env_audtype.value;
    ints["uplink_delay"] = m_interval_min;
    ints["downlink_delay"] = m_interval_max;
    ints["monitor_mode"] = static_cast<std::int64_t>(m_interval_spread);
    ints["is_input_stereo"] = wgt_env_audrslt.value;
    ints["device_samplerate"] = wgt_env_cpuscore.value;
    ints["error_code"] = wgt_env_cpurslt.value;
    log->sendLog(event);
}

// ---- worker ---------------------------------------------------------------------------------------

void QLEnvCheckerModel::startThread() {
    m_has_linests_prm.store(false);
    m_worker = std::thread([this] { workerLoop(); });
}

void QLEnvCheckerModel::joinThread() {
    // Also reaches a worker that sleeps in pause, which then sees the cleared flag and ends its
    // wait early.
    m_worker_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void QLEnvCheckerModel::workerLoop() {
    // Comes before the first request is taken, so the line test already has the fetched parameters
    // or the defaults. Requests that arrive during the fetch wait in the queue.
    setLinestsPrm();
    while (m_initialized.load()) {
        std::unique_lock<std::mutex> lock(m_worker_mutex);
        m_worker_wake.wait(lock, [this] { return m_worker_queue.size() != 0; });
        // The wait ends when the queue is filled, and at shutdown it is the empty request from
        // Finalize that fills it. Checking the flag again here lets the worker leave without
        // running anything.
        if (!m_initialized.load()) {
            break;
        }
        QLENV_EVENT event;
        m_worker_queue.getQueue(event);
        // The test must run without the lock: pause takes the same mutex, and the main thread
        // needs it to queue further requests.
        lock.unlock();
        // Skips a request whose run ended while it was waiting in the queue, and one without an
        // action or a model.
        if (event.tag == m_tag.load() && event.kind == QLENV_EVENT_TEST_REQUEST &&
            event.request.action != nullptr && event.request.model != nullptr) {
            event.request.action(event.request);
        }
    }
}

// The download runs outside the lock, so linestsPrm does not keep the main thread waiting for the
// network. If it fails, the default parameters are stored instead.
void QLEnvCheckerModel::setLinestsPrm() {
    QLEnvLinestsPrm prm;
    std::string body;
    if (qlt_http_get(m_config.linests_prm_uri, {}, body, nullptr, kHttpTimeoutMs) == 0) {
        prm = parseLinestsPrm(body);
    }
    {
        std::lock_guard<std::mutex> lock(m_prm_mutex);
        m_linests_prm = prm;
    }
    m_has_linests_prm.store(true);
}

void QLEnvCheckerModel::pause(std::chrono::milliseconds duration) {
    if (duration.count() > 0) {
        std::unique_lock<std::mutex> lock(m_worker_mutex);
        // New requests signal the same condition variable, but the predicate looks only at the
        // flag, so they do not shorten the pause. Finalize does.
        m_worker_wake.wait_for(lock, duration, [this] { return !m_initialized.load(); });
    }
}

// Calls the hook, if one is set, on the worker thread before the test does its work.
void QLEnvCheckerModel::enterTest(std::int32_t result_type) const {
    if (m_worker_hook) {
        m_worker_hook(result_type);
    }
}

// The test functions run on the worker and leave the widgets alone. They read the configuration,
// call the checker and post the outcome with the request's tag; all display work is left to the
// after-action.
void QLEnvCheckerModel::V4CHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_IPV4);
    QLEnvParam param;
    param.uri = model->m_config.rs4_uri;
    QLEnvResult result;
    model->checker().check_reachability(result, &param);
    model->NotifyTestUnitResult(QLENV_RESULT_IPV4, result, request.tag);
}

void QLEnvCheckerModel::V6CHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_IPV6);
    QLEnvParam param;
    param.uri = model->m_config.rs6_uri;
    QLEnvResult result;
    model->checker().check_reachability(result, &param);
    model->NotifyTestUnitResult(QLENV_RESULT_IPV6, result, request.tag);
}

void QLEnvCheckerModel::LINETYPECHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_NATTYPE);
    QLEnvResult nat;
    model->checker().check_nat_type(nat, nullptr);
    // Must be posted before the UPnP result, because that one sets off the line type's computation
    // and the finish of this state.
    model->NotifyTestUnitResult(QLENV_RESULT_NATTYPE, nat, request.tag);
    QLEnvParam param;
    param.address1 = model->m_config.upnp_destination;
    QLEnvResult upnp;
    model->checker().check_upnp_availability(upnp, &param);
    model->NotifyTestUnitResult(QLENV_RESULT_UPNP, upnp, request.tag);
}

void QLEnvCheckerModel::LINESTSCHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_LINESTS_ONE);
    const QLEnvLinestsPrm prm = model->linestsPrm();
    // Negative sequence numbers are trial probes whose results are not reported. With pretry_count
    // 3 and try_count 10 the sequence runs from -3 to 9: 13 probes, of which 10 reach the list.
    for (std::int32_t sequence = -prm.pretry_count; sequence < prm.try_count; ++sequence) {
        if (!model->m_initialized.load()) {
            return;  // finalising: the rest of the run is of no use to anyone
        }
        QLEnvParam param;
        param.uri = model->m_config.linests_uri;
        param.sequence = sequence;
        QLEnvResult result;
        model->checker().check_network_performance(result, &param);
        if (sequence >= 0) {
            model->NotifyTestUnitResult(QLENV_RESULT_LINESTS_ONE, result, request.tag);
        }
        model->pause(model->m_line_pause);
    }
    // Marks the end of the series. Without it the state would not finish, since single probe
    // results only add to the list.
    model->NotifyTestUnitResult(QLENV_RESULT_LINESTS_DONE, QLEnvResult{0, 0}, request.tag);
}

void QLEnvCheckerModel::AUDTYPECHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_AUDTYPE);
    // There is nothing to compute here: the wait gives the driver, started by the before-action,
    // time to run before the main thread reads its settings.
    model->pause(model->m_audio_type_pause);
    model->NotifyTestUnitResult(QLENV_RESULT_AUDTYPE, QLEnvResult{0, 0}, request.tag);
}

void QLEnvCheckerModel::AUDPERCHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_AUDPER);
    model->pause(model->m_audio_performance_pause);  // the started driver runs meanwhile
    model->NotifyTestUnitResult(QLENV_RESULT_AUDPER, QLEnvResult{0, 0}, request.tag);
}

void QLEnvCheckerModel::CPUPERCHECK_Action_test(const QLENV_TEST_REQUEST_PRM& request) {
    QLEnvCheckerModel* model = request.model;
    model->enterTest(QLENV_RESULT_CPU);
    QLEnvResult result;
    model->checker().check_cpu_performance(result, nullptr);
    // A quick first run may have met a busy moment; a clearly slow one is not worth repeating.
    if (!(result.error == 0 && result.value > 3000)) {
        model->checker().check_cpu_performance(result, nullptr);
    }
    model->NotifyTestUnitResult(QLENV_RESULT_CPU, result, request.tag);
}

}  // namespace qlenv
