/*
 * Keeps, for each engine instance, a table of pointers to slot fields and routes every start, stop
 * and cycle call through it. The table points either at fields held here (bind) or at fields of
 * the caller's device object (attach), and the rest of the code doesn't distinguish the two. Each
 * public call that touches a slot first turns the device id into a bound instance, then does
 * single atomic loads or stores on that slot. An instance has to be bound or attached before its
 * slots can be used; until then its ids count as invalid.
 */
#include "rtp_aud_dev.h"

#include <atomic>

namespace {

/* The adapter's own slots, used by an instance bound with rtp_aud_dev_BindInstance. */
struct OwnSlots {
    RTP_AUD_DEV_CB render_cb[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_DOUBLES_CB render_doubles_cb[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_CB capture_cb[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_RECEIVE_CB receive_cb[RTP_AUD_DEV_SLOTS];
    void* cb_arg[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_INTERVAL_FUNC get_interval;
};

/* Either the own slots or the fields of an engine instance's device object. `refs` changes only while
 * `bound` is false; readers on other threads see it through the acquire of `bound`. */
struct Instance {
    std::atomic<bool> bound{false};
    RTP_AUD_DEV_PEER_REFS refs{};
    OwnSlots own{};
};

Instance g_instances[RTP_AUD_DEV_INSTANCES];

/* The device engine reads the slot fields plainly on its I/O thread; every write here is one atomic
 * store of a pointer, so a cycle sees either the old or the new callback. */
template <typename T>
void storeField(T* field, T value) {
    // Release pairs with the acquire in loadField: a thread that loads the new pointer through it
    // also sees what the storing thread wrote before.
    std::atomic_ref<T>(*field).store(value, std::memory_order_release);
}

template <typename T>
T loadField(T* field) {
    return std::atomic_ref<T>(*field).load(std::memory_order_acquire);
}

// Puts every slot of a table back to idle. The doubles and receive fields are optional, so their
// pointers are tested first; the other pointers must be set. The slots' arguments are left as they
// are.
void idleAll(const RTP_AUD_DEV_PEER_REFS& refs) {
    for (uint32_t k = 0; k < RTP_AUD_DEV_SLOTS; ++k) {
        storeField(refs.render_cb[k], refs.idle_render);
        if (refs.render_doubles_cb[k] != nullptr) {
            storeField(refs.render_doubles_cb[k], RTP_AUD_DEV_DOUBLES_CB{nullptr});
        }
        storeField(refs.capture_cb[k], refs.idle_capture);
        if (refs.receive_cb[k] != nullptr) {
            storeField(refs.receive_cb[k], RTP_AUD_DEV_RECEIVE_CB{nullptr});
        }
    }
}

// Rebuilds the whole table, so nothing of an earlier attachment remains in it. The caller must
// have cleared `bound` first, because refs is written here with plain stores. The value of
// own.get_interval is kept; only its address is taken.
void pointAtOwnSlots(Instance& instance) {
    RTP_AUD_DEV_PEER_REFS& refs = instance.refs;
    for (uint32_t k = 0; k < RTP_AUD_DEV_SLOTS; ++k) {
        refs.render_cb[k] = &instance.own.render_cb[k];
        refs.render_doubles_cb[k] = &instance.own.render_doubles_cb[k];
        refs.capture_cb[k] = &instance.own.capture_cb[k];
        refs.receive_cb[k] = &instance.own.receive_cb[k];
        refs.cb_arg[k] = &instance.own.cb_arg[k];
        storeField(refs.cb_arg[k], static_cast<void*>(nullptr));
    }
    refs.idle_render = rtp_ses_aud_dev_cbfunc_stop_render;
    refs.idle_capture = rtp_ses_aud_dev_cbfunc_stop_capture;
    refs.get_interval = &instance.own.get_interval;
    // Comes last because idleAll writes through the pointers and idle callbacks set above.
    idleAll(refs);
}

/** The instance of a valid id: low 8 bits below 11, the rest (signed) 0 or 1, and that instance bound. */
Instance* instanceOf(uint32_t device) {
    const uint32_t slot = device & 0xFFu;
    // The signed shift keeps the top bit, so an id such as 0x80000001 gives a negative instance
    // and is refused. 0x0103 gives instance 1, slot 3; 0x0203 gives instance 2 and fails;
    // 0xFFFFFFFF already fails on its slot, 255.
    const int32_t instance = static_cast<int32_t>(device) >> 8;
    if (slot >= RTP_AUD_DEV_SLOTS || instance < 0 ||
        instance >= static_cast<int32_t>(RTP_AUD_DEV_INSTANCES)) {
        return nullptr;
    }
    Instance& owner = g_instances[instance];
    return owner.bound.load(std::memory_order_acquire) ? &owner : nullptr;
}

using CallbackRefs = RTP_AUD_DEV_CB* (RTP_AUD_DEV_PEER_REFS::*)[RTP_AUD_DEV_SLOTS];
// These member pointers let install, call and isActive serve both directions with one body;
// comparing with kRender also selects the matching idle callback.
constexpr CallbackRefs kRender = &RTP_AUD_DEV_PEER_REFS::render_cb;
constexpr CallbackRefs kCapture = &RTP_AUD_DEV_PEER_REFS::capture_cb;

/** One store of a slot's callback (null: the idle one); false for an invalid id. */
bool install(uint32_t device, CallbackRefs which, RTP_AUD_DEV_CB cb) {
    Instance* owner = instanceOf(device);
    if (owner == nullptr) {
        return false;
    }
    if (cb == nullptr) {
        // The idle callback comes from the table, since an attached engine recognises its own
        // placeholder, which need not be the one defined here.
        cb = which == kRender ? owner->refs.idle_render : owner->refs.idle_capture;
    }
    storeField((owner->refs.*which)[device & 0xFFu], cb);
    return true;
}

/** One store of a slot's doubles reader where the slot takes one; false for an invalid id. */
bool installDoubles(uint32_t device, RTP_AUD_DEV_DOUBLES_CB doubles) {
    Instance* owner = instanceOf(device);
    if (owner == nullptr) {
        return false;
    }
    // A slot without a doubles field still counts as success, so RenderStart goes on and installs
    // the PCM callback alone.
    if (RTP_AUD_DEV_DOUBLES_CB* field = owner->refs.render_doubles_cb[device & 0xFFu]; field != nullptr) {
        storeField(field, doubles);
    }
    return true;
}

// Runs the slot's callback on the calling thread. A null field gives 0, the same result as an idle
// slot, while -1 marks an invalid id. The callback receives the full device id, not just the slot
// number.
int call(uint32_t device, CallbackRefs which, unsigned char* pcm, unsigned int bytes) {
    Instance* owner = instanceOf(device);
    if (owner == nullptr) {
        return -1;
    }
    const uint32_t slot = device & 0xFFu;
    const RTP_AUD_DEV_CB cb = loadField((owner->refs.*which)[slot]);
    if (cb == nullptr) {
        return 0;
    }
    return cb(static_cast<int>(device), loadField(owner->refs.cb_arg[slot]), pcm, bytes);
}

bool isActive(uint32_t device, CallbackRefs which) {
    Instance* owner = instanceOf(device);
    if (owner == nullptr) {
        return false;
    }
    const RTP_AUD_DEV_CB idle = which == kRender ? owner->refs.idle_render : owner->refs.idle_capture;
    const RTP_AUD_DEV_CB cb = loadField((owner->refs.*which)[device & 0xFFu]);
    return cb != nullptr && cb != idle;
}

// Checks the entries that are later dereferenced without a test. The doubles and receive entries
// are left out because they may be null.
bool complete(const RTP_AUD_DEV_PEER_REFS& refs) {
    if (refs.idle_render == nullptr || refs.idle_capture == nullptr || refs.get_interval == nullptr) {
        return false;
    }
    for (uint32_t k = 0; k < RTP_AUD_DEV_SLOTS; ++k) {
        if (refs.render_cb[k] == nullptr || refs.capture_cb[k] == nullptr || refs.cb_arg[k] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

int rtp_ses_aud_dev_cbfunc_stop_render(int /*device*/, void* /*arg*/, unsigned char* /*pcm*/,
                                       unsigned int /*bytes*/) {
    return 0;
}

int rtp_ses_aud_dev_cbfunc_stop_capture(int /*device*/, void* /*arg*/, unsigned char* /*pcm*/,
                                        unsigned int /*bytes*/) {
    return 0;
}

uint32_t rtp_aud_dev_Init(void) {
    for (Instance& instance : g_instances) {
        // Unbinding comes first, since refs may change only while `bound` is false.
        instance.bound.store(false);
        instance.own.get_interval = nullptr;
        pointAtOwnSlots(instance);
    }
    return 0;
}

uint32_t rtp_aud_dev_End(void) {
    return rtp_aud_dev_Init();
}

uint32_t rtp_aud_dev_BindInstance(uint32_t instance, uint8_t bound, RTP_AUD_DEV_INTERVAL_FUNC get_interval) {
    if (instance >= RTP_AUD_DEV_INSTANCES) {
        return 0xFFFFFFFFu;
    }
    Instance& owner = g_instances[instance];
    owner.bound.store(false);
    owner.own.get_interval = bound != 0 ? get_interval : nullptr;
    pointAtOwnSlots(owner);
    // Publishes the table: a thread that sees true here also sees the pointers and interval reader
    // written above. With `bound` 0 the slots are reset and ids stay invalid.
    owner.bound.store(bound != 0, std::memory_order_release);
    return 0;
}

uint32_t rtp_aud_dev_AttachInstance(uint32_t instance, const RTP_AUD_DEV_PEER_REFS* refs) {
    // Everything is checked before the first change, so a refused call leaves the instance as it
    // was.
    if (instance >= RTP_AUD_DEV_INSTANCES || (refs != nullptr && !complete(*refs))) {
        return 0xFFFFFFFFu;
    }
    Instance& owner = g_instances[instance];
    const bool was_bound = owner.bound.exchange(false);
    if (refs == nullptr) {
        // The old table is idled only if it was in use; before the first set-up its pointers are
        // still null and idleAll would dereference them.
        if (was_bound) {
            idleAll(owner.refs);
        }
        owner.own.get_interval = nullptr;
        pointAtOwnSlots(owner);
        return 0;
    }
    // Only the pointers are copied. The fields they refer to keep their present callbacks until a
    // start or stop changes them.
    owner.refs = *refs;
    owner.bound.store(true, std::memory_order_release);
    return 0;
}

// One argument serves the slot's render, doubles, capture and receive callbacks. The start
// functions ignore their own `arg`, so it has to be set here before a session starts, or the
// callbacks run with whatever the slot held before.
uint32_t rtp_aud_dev_SetCallbackArg(uint32_t device, void* arg) {
    Instance* owner = instanceOf(device);
    if (owner == nullptr) {
        return 0xFFFFFFFFu;
    }
    storeField(owner->refs.cb_arg[device & 0xFFu], arg);
    return 0;
}

uint32_t rtp_aud_dev_GetRenderDelay(uint32_t /*device*/) {
    return 0;
}

uint32_t rtp_aud_dev_GetCaptureDelay(uint32_t /*device*/) {
    return 0;
}

// The pointer to the reader is followed on each call, so a driver change takes effect at once. A
// missing reader gives 0, just like an invalid id.
uint32_t rtp_aud_dev_GetRenderInterval(uint32_t device) {
    Instance* owner = instanceOf(device);
    if (owner == nullptr) {
        return 0;
    }
    const RTP_AUD_DEV_INTERVAL_FUNC get_interval = loadField(owner->refs.get_interval);
    return get_interval != nullptr ? get_interval() : 0;
}

// A null callback fails before anything is stored, and an invalid id already fails in
// installDoubles. Passing no reader clears one left by an earlier session.
uint32_t rtp_aud_dev_RenderStart(uint32_t device, const RTP_AUD_FMT* /*fmt*/, void* /*arg*/,
                                 RTP_AUD_DEV_CB cb, RTP_AUD_DEV_DOUBLES_CB doubles) {
    // The reader goes in first: a cycle that sees the new callback sees the reader of the same session.
    return cb != nullptr && installDoubles(device, doubles) && install(device, kRender, cb) ? device
                                                                                            : 0xFFFFFFFFu;
}

uint32_t rtp_aud_dev_CaptureStart(uint32_t device, const RTP_AUD_FMT* /*fmt*/, void* /*arg*/,
                                  RTP_AUD_DEV_CB cb) {
    return cb != nullptr && install(device, kCapture, cb) ? device : 0xFFFFFFFFu;
}

// Reverse order of the start: the callback goes idle before its reader is cleared, so a session's
// callback isn't left in place without its reader.
uint32_t rtp_aud_dev_RenderStop(uint32_t device) {
    return install(device, kRender, nullptr) && installDoubles(device, nullptr) ? 0 : 0xFFFFFFFFu;
}

uint32_t rtp_aud_dev_CaptureStop(uint32_t device) {
    return install(device, kCapture, nullptr) ? 0 : 0xFFFFFFFFu;
}

int rtp_aud_dev_Render(uint32_t device, unsigned char* pcm, unsigned int bytes) {
    return call(device, kRender, pcm, bytes);
}

int rtp_aud_dev_Capture(uint32_t device, unsigned char* pcm, unsigned int bytes) {
    return call(device, kCapture, pcm, bytes);
}

// False for a slot without a receive field tells the session that it must read its datagrams
// itself.
bool rtp_aud_dev_SetReceive(uint32_t device, RTP_AUD_DEV_RECEIVE_CB cb) {
    Instance* owner = instanceOf(device);
    RTP_AUD_DEV_RECEIVE_CB* field = owner != nullptr ? owner->refs.receive_cb[device & 0xFFu] : nullptr;
    if (field == nullptr) {
        return false;
    }
    storeField(field, cb);
    return true;
}

void rtp_aud_dev_Receive(uint32_t device) {
    Instance* owner = instanceOf(device);
    RTP_AUD_DEV_RECEIVE_CB* field = owner != nullptr ? owner->refs.receive_cb[device & 0xFFu] : nullptr;
    const RTP_AUD_DEV_RECEIVE_CB receive = field != nullptr ? loadField(field) : nullptr;
    if (receive != nullptr) {
        receive(loadField(owner->refs.cb_arg[device & 0xFFu]));
    }
}

// -1 can also come from the reader itself, so it doesn't prove that the slot has none.
int rtp_aud_dev_RenderDoubles(uint32_t device, double* frames, unsigned int channels, unsigned int count) {
    Instance* owner = instanceOf(device);
    RTP_AUD_DEV_DOUBLES_CB* field =
        owner != nullptr ? owner->refs.render_doubles_cb[device & 0xFFu] : nullptr;
    const RTP_AUD_DEV_DOUBLES_CB doubles = field != nullptr ? loadField(field) : nullptr;
    if (doubles == nullptr) {
        return -1;
    }
    return doubles(loadField(owner->refs.cb_arg[device & 0xFFu]), frames, channels, count);
}

// A null field counts as not rendering, like the idle callback.
bool rtp_aud_dev_IsRendering(uint32_t device) {
    return isActive(device, kRender);
}

bool rtp_aud_dev_IsCapturing(uint32_t device) {
    return isActive(device, kCapture);
}
