/*
 * Runs web requests one after another on a single worker thread, so callers only queue them and
 * never block on the network. A public request method checks its input, binds the matching
 * `call::` function to a copy of the parameters and posts it; the worker takes it, waits for a
 * token, makes up to three attempts and reports through the callback and the notify function. When
 * the queue yields nothing by the due time, the worker broadcasts a periodic tick instead. Client
 * and worker share one `State`, which the worker keeps alive. `initialize` must come before any
 * request, and `setSessionObj` after it.
 */
#include "QLWebApi_.h"

#include "QLWebApiCall.h"
#include "WebApiEncoding.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <DeploymentParams.h>
#include <UriConfig.h>
#include <mqueue.h>
#include <vtinternallog.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace qlwebapi {

namespace {

// Request types: internal to this module, never leave the process.
enum RequestType : int32_t {
    kAvatarCatalog = 0,
    kSpecialAvatarCatalog = 1,
    kPartCatalog = 2,
    kGenreCatalog = 3,
    kProductCatalog = 4,
    kRoomTagCatalog = 5,
    kProfile = 7,
    // Types 8 to 13 must stay contiguous: `isProfileChange` tests them as a range.
    kSetProfile = 8,
    kSetPart = 9,
    kAddFavorite = 10,
    kRemoveFavorite = 11,
    kAddBlocked = 12,
    kRemoveBlocked = 13,
    kActivities = 14,
    kOnlineRooms = 15,
    kOfflineRooms = 16,
    kMyRooms = 17,
    kReportUser = 18,
    kSearchUsers = 19,
    kRecommendedUsers = 20,
    kUserProfile = 21,
    kBasicProfiles = 22,
    kLinkTwitter = 23,
    kUnlinkTwitter = 24,
    kDeleteProfile = 25,
    kNews = 26,
    kAds = 27,
    kPromotion = 28,
    kRegisteredPromotion = 29,
    kPromotionDetails = 30,
    kRegisterForPromotion = 31,
    kPromotionStatus = 32,
    kSignalPresence = 35,
    kSignalActivity = 36,
    // This and `kClockWake` are control events: they are put straight on the queue, past the limit
    // in `post`, and carry no call or callback.
    kEnd = 37,
    kClockWake = 38,  // the clock jumped: the worker reads it again
};

// True for 8 to 13, 23 and 24, whose success brings the next tick forward. `kProfile` (7) must
// stay outside, so that a plain download does not trigger an immediate tick of its own.
bool isProfileChange(int32_t type) {
    return (type >= kSetProfile && type <= kRemoveBlocked) || type == kLinkTwitter || type == kUnlinkTwitter;
}

// Counts requests still in the queue; the one the worker is running has already been taken out.
constexpr size_t kMaxWaiting = 20;
constexpr int kAttempts = 3;
constexpr auto kTickInterval = std::chrono::seconds(60);
constexpr const char* kTickSecondsParam = "web_profile_tick_seconds";
constexpr std::uint64_t kLongestTickSeconds = 3600;
const std::string MY_PROFILE_PAGE_PATH = "/mypage";
const std::string USER_PROFILE_PAGE_PATH = "/mypage/user";

// The built-in base addresses are deployment values; an address that is not https is not used.
std::string baseOrDefault(const std::string& given, const char* parameter) {
    if (given.rfind("https://", 0) == 0) {
        return given;
    }
    return qlconstparam::GetParam(parameter);
}

// The profile tick's period: a deployment value of whole seconds (1 to 3600), so that a test of the
// refresh need not wait out the minute; anything else keeps the minute.
std::chrono::seconds tickIntervalOrDefault() {
    const std::optional<std::uint64_t> seconds = qlconstparam::GetPositiveParam(kTickSecondsParam);
    // For example 5 gives a five-second tick, while 7200 is over the limit and gives 60 seconds.
    if (!seconds || *seconds > kLongestTickSeconds) {
        return kTickInterval;
    }
    return std::chrono::seconds(*seconds);
}

// The default clock. A steady clock is never adjusted, so there is no jump to report and the wake
// function can be ignored.
class SteadyClock final : public WebApiClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    void setWake(std::function<void()> /*wake*/) override {}
};

using Invoke = std::function<bool(const call::RequestParam&, call::Response&, const Callback&)>;

// One queued request: its type, the call bound to its own copy of the parameters, and the callback.
struct Event {
    int32_t type = 0;
    Invoke invoke;
    Callback callback;
};

// Which clients are still initialised: a worker that returns from a call looks its client up here.
namespace qlwebapiinstance {
// Guards the counter and the set, which all clients in the process share.
std::mutex mutex;
uint32_t counter = 0;
std::set<uint32_t> instances;

// The first id is 1, so the 0 a fresh `State` starts with matches no active client. Each
// `initialize` gets a new id, which tells a worker from an earlier run apart from the current one.
uint32_t activate() {
    std::lock_guard<std::mutex> lock(mutex);
    instances.insert(++counter);
    return counter;
}
void deactivate(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    instances.erase(id);
}
bool isActive(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    return instances.count(id) != 0;
}
}  // namespace qlwebapiinstance

void writeLog(const std::string& message, std::map<std::string, int32_t> fields,
              VELTRANO::IVTInternalLog::LEVEL level) {
    VELTRANO::addILog(message, fields, VELTRANO::IVTInternalLog::OTHER, level);
}

}  // namespace

// Everything the client and its worker share. It is held by `shared_ptr` on both sides because the
// detached worker can outlive the client object. The notify target, the base addresses and the
// token each have their own mutex, so a thread waiting for a token does not hold up the others.
struct QLWebApi_::State {
    std::shared_ptr<WebApiClock> clock;
    std::chrono::seconds tick_interval = kTickInterval;  // set before the worker starts
    uint32_t instance_id = 0;
    std::atomic<bool> is_initialized{false};
    // Stronger than `end_posted`: once set, the worker starts no further attempt and leaves its
    // loop, whatever is still queued.
    std::atomic<bool> stop{false};
    std::atomic<bool> end_posted{false};
    std::atomic<bool> worker_exited{false};
    bool refresh_failed = false;  // under token_mutex

    mutable std::mutex notify_mutex;
    void* notify_owner = nullptr;
    NotifyFunc notify_func = nullptr;

    mqueue::MessageQueue<std::shared_ptr<Event>> queue;

    mutable std::mutex base_mutex;
    std::string web_api_base;
    std::string website_base;

    mutable std::mutex token_mutex;
    std::condition_variable token_condition;
    std::string token;

    // Kind 0 is a downloaded profile, 1 a failed profile download, 2 any other failed request. The
    // pair is copied under the lock and called after its release, so the function may itself call
    // `setNotifyFunc` without deadlock.
    void notify(int32_t kind, const std::string& message) const {
        void* owner = nullptr;
        NotifyFunc func = nullptr;
        {
            std::lock_guard<std::mutex> lock(notify_mutex);
            owner = notify_owner;
            func = notify_func;
        }
        if (func != nullptr) {
            func(owner, NotifyEvent{kind, message});
        }
    }

    // Without its trailing "/": the page paths bring their own.
    std::string websiteBase() const {
        std::lock_guard<std::mutex> lock(base_mutex);
        return website_base.substr(0, website_base.find_last_not_of('/') + 1);
    }

    bool canAccept() const {
        return is_initialized.load() && !end_posted.load() && !worker_exited.load() &&
               queue.size() < kMaxWaiting;
    }

    // True means queued, not done; the outcome arrives later on the worker thread. False means the
    // callback will never run.
    bool post(int32_t type, Invoke invoke, Callback callback) {
        if (!canAccept()) {
            return false;
        }
        auto event = std::make_shared<Event>();
        event->type = type;
        event->invoke = std::move(invoke);
        event->callback = std::move(callback);
        queue.post(event);
        return true;
    }

    // Blocks until a token is present, the end is posted or a refresh failed; "" for the latter two.
    std::string getValidSessionObj() {
        std::unique_lock<std::mutex> lock(token_mutex);
        writeLog("call getValidSessionObj()",
                 {{"refreshFailed", refresh_failed ? 1 : 0}, {"isValid", token.empty() ? 0 : 1}},
                 VELTRANO::IVTInternalLog::VERBOSE);
        // The predicate is tested before sleeping, so a token set earlier is returned at once. A
        // token also wins over a posted end: requests queued ahead of `kEnd` are still sent while
        // one is present.
        token_condition.wait(lock, [this] { return !token.empty() || end_posted.load() || refresh_failed; });
        // One failed refresh ends one wait only. If the flag stayed set, the next attempt would
        // return without waiting for the new refresh.
        refresh_failed = false;
        return token;
    }

    // Clears the token before asking for a new one; in the other order a quick answer could be
    // wiped. The lock is released before the broadcast, so a receiver that calls `setSessionObj`
    // on this same thread does not deadlock.
    void refreshSessionObj() {
        {
            std::lock_guard<std::mutex> lock(token_mutex);
            token.clear();
        }
        writeLog("call refreshSessionObj()", {}, VELTRANO::IVTInternalLog::INFO);
        if (auto broadcaster = VELTRANO::BroadcastProvider::broadcaster()) {
            broadcaster->post(VELTRANO::Notification::Key::sessionRefreshRequest);
        }
    }

    // The worker can be asleep in two places, so it is woken in both: `kEnd` ends the wait on the
    // queue, the condition the wait for a token. The flag is set under `token_mutex` so that it
    // cannot change between the worker's test and its sleep, which would lose the wake-up.
    void notifyEndToThread() {
        auto end = std::make_shared<Event>();
        end->type = kEnd;
        queue.post(end);
        std::lock_guard<std::mutex> lock(token_mutex);
        end_posted.store(true);
        token_condition.notify_all();
    }
};

namespace {

using State = QLWebApi_::State;

// One request with up to three attempts. False when the client was finalised meanwhile: the worker
// then ends at once and calls back no more.
bool runRequest(State& state, uint32_t instance_id, const Event& event,
                std::chrono::steady_clock::time_point& next_tick) {
    call::RequestParam param;
    {
        // Copied once, so all attempts of a request go to the same address.
        std::lock_guard<std::mutex> lock(state.base_mutex);
        param.webApiUri = state.web_api_base;
    }
    call::Response response;
    response.result = -1;
    response.type = call::httpError;
    bool is_success = false;
    // The count advances only on outcomes worth repeating, and these share one budget. A 403, then
    // no answer, then another 403 takes it from 0 to 3 and ends the loop; that last 403 still
    // clears the token, so the next request waits for a fresh one.
    for (int attempt = 0; attempt < kAttempts;) {
        if (state.stop.load()) {
            break;
        }
        response.type = call::httpError;
        param.accessToken = state.getValidSessionObj();
        // Empty means the wait ended through a failed refresh or the end. The first costs one
        // attempt and asks again; the second gives the request up.
        if (param.accessToken.empty()) {
            writeLog("failed get valid sessionObj (retry refresh)",
                     {{"is_end_event_posted", state.end_posted.load() ? 1 : 0}},
                     VELTRANO::IVTInternalLog::INFO);
            if (state.end_posted.load()) {
                break;
            }
            state.refreshSessionObj();
            ++attempt;
            continue;
        }
        // With an empty callback no exchange is made and the request counts as failed. Otherwise
        // every attempt that makes an exchange runs the callback, so one request can call it up to
        // three times.
        const bool made = event.callback ? event.invoke(param, response, event.callback) : false;
        if (event.type == kProfile) {
            // Any profile download, even a failed one, puts off the tick by a full period. With 60
            // seconds, a download that returns at second 10 moves the tick from 60 to 70.
            next_tick = state.clock->now() + state.tick_interval;
        }
        // The call may have blocked for seconds, during which `finalize` can have returned. This
        // test must come before the refresh and the notification, which would otherwise act for a
        // client that has ended.
        if (!qlwebapiinstance::isActive(instance_id)) {
            return false;
        }
        if (made && response.type == call::forbidden) {
            state.refreshSessionObj();
            ++attempt;
            continue;
        }
        if (made && response.type == call::transportFailure) {
            ++attempt;
            continue;
        }
        is_success = made && response.type == call::ok;
        break;
    }
    if (!is_success) {
        // Only a service error has a text to pass on; other failures send an empty message.
        state.notify(event.type == kProfile ? 1 : 2,
                     response.type == call::serviceError ? response.message : std::string());
        return true;
    }
    if (event.type == kProfile) {
        state.notify(0, std::string());
    }
    if (isProfileChange(event.type)) {
        // The tick becomes due at once, so the worker announces it as soon as the queue yields
        // nothing, rather than after the rest of the period.
        next_tick = state.clock->now();
    }
    return true;
}

// The worker's loop: waits for an event until the tick is due, then runs the event or announces
// the tick. The id is passed by value because a later `initialize` overwrites the one in `State`,
// and this worker must still recognise that its own run is over.
void processRequests(const std::shared_ptr<State>& state, uint32_t instance_id) {
    // The end can come before the thread first gets to run.
    if (state->stop.load()) {
        state->worker_exited.store(true);
        return;
    }
    // Due immediately, so the first tick is announced at the start if no request is waiting.
    auto next_tick = state->clock->now();
    while (true) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - state->clock->now());
        // Overdue ticks give 0, a mere look at the queue. Fractions are cut off: with 1.9 ms left
        // the loop waits 1 ms, reads the clock again, finds 0.9 ms, waits 0 and ticks, so it does
        // not spin.
        const int64_t wait_ms = wait.count() < 1 ? 0 : static_cast<int64_t>(wait.count());
        std::shared_ptr<Event> taken;
        const bool is_taken = state->queue.get(taken, wait_ms);
        writeLog("webAPI main queue get",
                 {{"eventExist", is_taken ? 1 : 0}, {"eventType", is_taken ? taken->type : -1}},
                 VELTRANO::IVTInternalLog::VERBOSE);
        if (!is_taken && wait_ms > 0 && state->clock->now() < next_tick) {
            continue;  // the wait ran out on the thread's clock, not on the tick's: read it again
        }
        if (!is_taken) {
            // Counted from now, not from the missed due time, so a tick delayed by long requests
            // is announced once and not made up for several times.
            next_tick = state->clock->now();
            if (auto broadcaster = VELTRANO::BroadcastProvider::broadcaster()) {
                broadcaster->postOnMainThread(VELTRANO::Notification::Key::webApiInitialized);
            }
            next_tick += state->tick_interval;
        } else {
            // Moved into a local of this block, so the callback and the bound parameters are
            // released before the next wait, not held through it.
            const Event event = std::move(*taken);
            taken.reset();
            if (event.type == kEnd) {
                state->stop.store(true);
                state->worker_exited.store(true);
                return;
            }
            // A clock wake needs no work of its own: having ended the wait, it makes the loop
            // compute the remaining time afresh.
            if (event.type != kClockWake && !runRequest(*state, instance_id, event, next_tick)) {
                // Leaves `worker_exited` alone: the client may have been initialised again, and
                // the flag would then speak for a newer worker.
                return;
            }
        }
        if (state->stop.load()) {
            break;
        }
    }
    state->worker_exited.store(true);
}

// Binds a call that takes no parameter of its own.
Invoke bindCall(bool (*function)(const call::RequestParam&, call::Response&, const Callback&)) {
    return function;
}

// `Parameter` is deduced from both arguments, so the function and the value must agree on the
// type. The lambda owns its copy, because the caller's reference may be gone by the time the
// worker runs it.
template <typename Parameter>
Invoke bindCall(bool (*function)(const call::RequestParam&, const Parameter&, call::Response&,
                                 const Callback&),
                Parameter parameter) {
    return [function, parameter = std::move(parameter)](const call::RequestParam& param,
                                                        call::Response& response, const Callback& callback) {
        return function(param, parameter, response, callback);
    };
}

}  // namespace

QLWebApi_::QLWebApi_(QLWebApiSeams seams) : m_state(std::make_shared<State>()) {
    // Without a clock in `seams` the steady clock is used, so `clock` is never null afterwards.
    m_state->clock = seams.clock ? std::move(seams.clock) : std::make_shared<SteadyClock>();
}

// Can block for about two seconds while a request is under way, as `finalize` does.
QLWebApi_::~QLWebApi_() {
    (void)finalize();
}

// The order matters: the id is active and the flags, addresses and tick period are set before the
// thread starts and reads them, and `is_initialized` comes last, so nothing is queued without a
// worker. A second call while initialised returns true and ignores its parameters.
bool QLWebApi_::initialize(const QLWebApiParam& param) {
    if (m_state->is_initialized.load()) {
        return true;
    }
    State& state = *m_state;
    state.instance_id = qlwebapiinstance::activate();
    state.stop.store(false);
    state.worker_exited.store(false);
    {
        std::lock_guard<std::mutex> lock(state.token_mutex);
        state.end_posted.store(false);
        state.refresh_failed = false;
        // A token set before `initialize` is lost here; it has to be set afterwards.
        state.token.clear();
    }
    {
        std::lock_guard<std::mutex> lock(state.base_mutex);
        state.web_api_base =
            baseOrDefault(param.web_api_base_uri, VELTRANO::UriConfig::Api::kDefaultBaseUriParam);
        state.website_base =
            baseOrDefault(param.website_base_uri, VELTRANO::UriConfig::Website::kDefaultBaseUriParam);
    }
    state.tick_interval = tickIntervalOrDefault();
    // `State` owns the clock and the clock may keep this function, so a strong pointer would form
    // a cycle and neither would be freed.
    std::weak_ptr<State> weak = m_state;
    state.clock->setWake([weak] {
        if (auto alive = weak.lock()) {
            auto wake = std::make_shared<Event>();
            wake->type = kClockWake;
            alive->queue.post(wake);
        }
    });
    try {
        // Detached, so it cannot be joined; `finalize` watches `worker_exited` instead. The thread
        // gets its own copy of the `shared_ptr`.
        std::thread(processRequests, m_state, state.instance_id).detach();
    } catch (const std::system_error&) {
        qlwebapiinstance::deactivate(state.instance_id);
        return false;
    }
    state.is_initialized.store(true);
    return true;
}

// Ends in two stages. For up to 75 x 20 ms = 1.5 s the worker may work through the requests ahead
// of `kEnd`; then `stop` is set, the id is withdrawn and another 25 x 20 ms = 0.5 s is allowed.
// False means the worker was not seen to exit in that time, as when a call is still waiting for
// its 5 s time-out.
bool QLWebApi_::finalize() {
    State& state = *m_state;
    if (!state.is_initialized.load()) {
        return true;
    }
    state.notifyEndToThread();
    for (int i = 0; i < 75 && !state.worker_exited.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    state.stop.store(true);
    qlwebapiinstance::deactivate(state.instance_id);
    bool has_exited = state.worker_exited.load();
    for (int i = 0; i < 25 && !has_exited; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        has_exited = state.worker_exited.load();
    }
    std::shared_ptr<Event> left;
    while (state.queue.get(left, 0)) {
        left.reset();  // dropped with its parameters; its callback never runs
    }
    // The object may now be initialised again, with a new id and a new worker on the same `State`.
    state.is_initialized.store(false);
    return has_exited;
}

// Delivers a token and wakes the worker. An empty one with `is_refresh` reports a failed refresh
// and ends the current wait; without `is_refresh` it leaves the worker waiting. A non-empty
// refresh also clears an earlier failure.
void QLWebApi_::setSessionObj(const std::string& token, bool is_refresh) {
    State& state = *m_state;
    std::lock_guard<std::mutex> lock(state.token_mutex);
    state.token = token;
    writeLog("call setSessionObj()",
             {{"isRefresh", is_refresh ? 1 : 0}, {"refreshFailed", token.empty() ? 1 : 0}},
             VELTRANO::IVTInternalLog::INFO);
    if (is_refresh) {
        state.refresh_failed = token.empty();
    }
    // One wake-up is enough, since the worker is the only thread that waits on this condition.
    state.token_condition.notify_one();
}

// Empty while a refresh is pending, because the old token is cleared before a new one is
// requested.
std::string QLWebApi_::getSessionObj() const {
    std::lock_guard<std::mutex> lock(m_state->token_mutex);
    return m_state->token;
}

// The address in use, which is the deployment value if the given one was not https; empty before
// the first `initialize`.
std::string QLWebApi_::webApiBaseUri() const {
    std::lock_guard<std::mutex> lock(m_state->base_mutex);
    return m_state->web_api_base;
}

// A snapshot: the queue may fill or the client end before the next request, so the result of that
// request still has to be checked.
bool QLWebApi_::canAcceptRequest() const {
    return m_state->canAccept();
}

// A null function is refused and the earlier pair stays in force. `owner` is only stored and
// handed back.
bool QLWebApi_::setNotifyFunc(void* owner, NotifyFunc func) {
    if (func == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_state->notify_mutex);
    m_state->notify_owner = owner;
    m_state->notify_func = func;
    return true;
}

std::string QLWebApi_::getMyProfilePageUri() const {
    return m_state->websiteBase() + MY_PROFILE_PAGE_PATH;
}

// The id is encoded as it is appended, since it comes from the caller and may hold characters with
// a meaning in an address.
std::string QLWebApi_::getUserProfilePageUri(const std::string& user_id) const {
    std::string uri = m_state->websiteBase() + USER_PROFILE_PAGE_PATH + "/";
    appendPercentEncoded(uri, user_id);
    return uri;
}

// The callback is there because a request without one is never sent.
bool QLWebApi_::requestProfileUpdate() {
    // The periodic refresh downloads the profile itself; its outcome reaches the notify function.
    return m_state->post(kProfile, bindCall(call::getProfile),
                         [](const VELTRANO::WebResponse& response) { return response.result == 0; });
}

// An empty id is refused before queueing, so the caller learns it from the return value. Refused
// later by the call on the worker, it would run no callback. The other methods that check their
// input here do it for the same reason.
bool QLWebApi_::addFavoriteUser(const std::string& user_id, Callback callback) {
    return !user_id.empty() &&
           m_state->post(kAddFavorite, bindCall(call::addFavoriteUser, user_id), std::move(callback));
}
bool QLWebApi_::removeFavoriteUser(const std::string& user_id, Callback callback) {
    return !user_id.empty() &&
           m_state->post(kRemoveFavorite, bindCall(call::removeFavoriteUser, user_id), std::move(callback));
}
bool QLWebApi_::addBlockedUser(const std::string& user_id, Callback callback) {
    return !user_id.empty() &&
           m_state->post(kAddBlocked, bindCall(call::addBlockedUser, user_id), std::move(callback));
}
bool QLWebApi_::removeBlockedUser(const std::string& user_id, Callback callback) {
    return !user_id.empty() &&
           m_state->post(kRemoveBlocked, bindCall(call::removeBlockedUser, user_id), std::move(callback));
}
bool QLWebApi_::downloadAvatarCatalog(Callback callback) {
    return m_state->post(kAvatarCatalog, bindCall(call::downloadAvatarCatalog), std::move(callback));
}
bool QLWebApi_::downloadSpecialAvatarCatalog(Callback callback) {
    return m_state->post(kSpecialAvatarCatalog, bindCall(call::downloadSpecialAvatarCatalog),
                         std::move(callback));
}
bool QLWebApi_::downloadPartCatalog(Callback callback) {
    return m_state->post(kPartCatalog, bindCall(call::downloadPartCatalog), std::move(callback));
}
bool QLWebApi_::downloadGenreCatalog(Callback callback) {
    return m_state->post(kGenreCatalog, bindCall(call::downloadGenreCatalog), std::move(callback));
}
bool QLWebApi_::downloadProductCatalog(Callback callback) {
    return m_state->post(kProductCatalog, bindCall(call::downloadProductCatalog), std::move(callback));
}
bool QLWebApi_::downloadRoomTagCatalog(Callback callback) {
    return m_state->post(kRoomTagCatalog, bindCall(call::downloadRoomTagCatalog), std::move(callback));
}
// On success the next tick comes forward, as it does for the part, the favourite and blocked lists
// and the Twitter link.
bool QLWebApi_::setProfile(const VELTRANO::ProfileParameter& parameter, Callback callback) {
    return m_state->post(kSetProfile, bindCall(call::setProfile, parameter), std::move(callback));
}
bool QLWebApi_::setPart(const VELTRANO::PartParameter& parameter, Callback callback) {
    return parameter.part.has_value() &&
           m_state->post(kSetPart, bindCall(call::setPart, parameter), std::move(callback));
}
bool QLWebApi_::linkTwitter(Callback callback) {
    return m_state->post(kLinkTwitter, bindCall(call::linkTwitter), std::move(callback));
}
bool QLWebApi_::unlinkTwitter(Callback callback) {
    return m_state->post(kUnlinkTwitter, bindCall(call::unlinkTwitter), std::move(callback));
}
// Not counted as a profile change, so a successful deletion leaves the tick where it was.
bool QLWebApi_::deleteProfile(Callback callback) {
    return m_state->post(kDeleteProfile, bindCall(call::deleteProfile), std::move(callback));
}
// Shares its type with `requestProfileUpdate`, so besides the callback it also sends notification
// 0 or 1 and puts off the tick.
bool QLWebApi_::getProfile(Callback callback) {
    return m_state->post(kProfile, bindCall(call::getProfile), std::move(callback));
}
bool QLWebApi_::downloadActivities(Callback callback) {
    return m_state->post(kActivities, bindCall(call::downloadActivities), std::move(callback));
}
bool QLWebApi_::getOnlineRoomCatalog(const VELTRANO::RoomSearchParameter& parameter, Callback callback) {
    return m_state->post(kOnlineRooms, bindCall(call::getOnlineRoomCatalog, parameter), std::move(callback));
}
bool QLWebApi_::getOfflineRoomCatalog(const VELTRANO::RoomSearchParameter& parameter, Callback callback) {
    return m_state->post(kOfflineRooms, bindCall(call::getOfflineRoomCatalog, parameter),
                         std::move(callback));
}
bool QLWebApi_::getMyRoomCatalog(Callback callback) {
    return m_state->post(kMyRooms, bindCall(call::getMyRoomCatalog), std::move(callback));
}
// A reason without a cloud key is refused here, matching the check that `call::reportUser` makes.
bool QLWebApi_::reportUser(const VELTRANO::ReportParameter& parameter, Callback callback) {
    return !parameter.userId.empty() && !VELTRANO::ReportReasonUtility::cloudKey(parameter.reason).empty() &&
           m_state->post(kReportUser, bindCall(call::reportUser, parameter), std::move(callback));
}
bool QLWebApi_::searchUsers(const VELTRANO::UserSearchParameter& parameter, Callback callback) {
    return !parameter.keywords.empty() &&
           m_state->post(kSearchUsers, bindCall(call::searchUsers, parameter), std::move(callback));
}
bool QLWebApi_::searchRecommendedUsers(const VELTRANO::RecommendedUserSearchParameter& parameter,
                                       Callback callback) {
    return m_state->post(kRecommendedUsers, bindCall(call::searchRecommendedUsers, parameter),
                         std::move(callback));
}
bool QLWebApi_::downloadUserProfile(const std::string& user_id, Callback callback) {
    return !user_id.empty() &&
           m_state->post(kUserProfile, bindCall(call::downloadUserProfile, user_id), std::move(callback));
}
// Only an empty list is refused; the ids in it are not looked at here.
bool QLWebApi_::downloadBasicProfiles(const std::vector<std::string>& user_ids, Callback callback) {
    return !user_ids.empty() && m_state->post(kBasicProfiles, bindCall(call::downloadBasicProfiles, user_ids),
                                              std::move(callback));
}
bool QLWebApi_::downloadNews(Callback callback) {
    return m_state->post(kNews, bindCall(call::downloadNews), std::move(callback));
}
bool QLWebApi_::downloadAds(const VELTRANO::LocaleParameter& parameter, Callback callback) {
    return m_state->post(kAds, bindCall(call::downloadAds, parameter), std::move(callback));
}
bool QLWebApi_::downloadPromotion(const VELTRANO::LocaleParameter& parameter, Callback callback) {
    return m_state->post(kPromotion, bindCall(call::downloadPromotion, parameter), std::move(callback));
}
bool QLWebApi_::downloadRegisteredPromotion(Callback callback) {
    return m_state->post(kRegisteredPromotion, bindCall(call::downloadRegisteredPromotion),
                         std::move(callback));
}
bool QLWebApi_::downloadPromotionDetails(const VELTRANO::PromotionDetailsParameter& parameter,
                                         Callback callback) {
    return m_state->post(kPromotionDetails, bindCall(call::downloadPromotionDetails, parameter),
                         std::move(callback));
}
bool QLWebApi_::registerForPromotion(const std::string& promotion_id, Callback callback) {
    return !promotion_id.empty() &&
           m_state->post(kRegisterForPromotion, bindCall(call::registerForPromotion, promotion_id),
                         std::move(callback));
}
bool QLWebApi_::downloadPromotionStatus(const std::string& promotion_id, Callback callback) {
    return !promotion_id.empty() &&
           m_state->post(kPromotionStatus, bindCall(call::downloadPromotionStatus, promotion_id),
                         std::move(callback));
}
// Has its own request because presence has no activity key and `signalActivity` would refuse it.
bool QLWebApi_::signalPresence(Callback callback) {
    return m_state->post(kSignalPresence, bindCall(call::signalPresence), std::move(callback));
}
bool QLWebApi_::signalActivity(const VELTRANO::ActivityParameter& parameter, Callback callback) {
    // Presence has no activity key: refused here rather than sent as an empty activity.
    return !VELTRANO::ActivitySignalTypeUtility::cloudKey(parameter.type).empty() &&
           m_state->post(kSignalActivity, bindCall(call::signalActivity, parameter), std::move(callback));
}

// Each call makes an independent client with its own queue and token; it accepts nothing until
// `initialize` succeeds.
std::shared_ptr<QLWebApi> QLWebApiNew() {
    return std::make_shared<QLWebApi_>();
}

// The client is made on the first call, and C++ guarantees that this happens once even if several
// threads arrive together. It still has to be initialised; when statics end, its destructor
// finalises it if no other owner is left.
std::shared_ptr<QLWebApi> getQLWebApiInstance() {
    // The worker writes to the internal log until the instance's end stops it, so the log must outlive
    // the instance: it is made first, and statics end in the reverse order of their making.
    static const std::shared_ptr<QLWebApi> instance = [] {
        (void)VELTRANO::IVTInternalLog::getSingletonInstance();
        return QLWebApiNew();
    }();
    return instance;
}

}  // namespace qlwebapi
