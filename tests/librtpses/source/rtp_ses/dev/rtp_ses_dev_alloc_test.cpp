// The audio cycle allocates nothing, from its first cycle on: a counting allocation hook watches the
// cycles of a two-member graph with every node in use right after the graph is built, after each
// format change the drivers make (rates, channels, period) and in the steady state. Its own
// executable, because it replaces the global allocation functions.
//
// The hook counts every operator new (all C++ containers and the framework's blocks) on the flagged
// thread. Without a sanitizer it also interposes malloc, calloc and realloc, which catches C code and
// Eigen temporaries; a sanitizer owns those three itself, so under one only operator new is counted.

#include "rtp_loopback_support.h"
#include "rtp_ses_dev_test_driver.h"

#include <netc.h>
#include <rtp.h>
#include <rtp_aud.h>
#include <rtp_aud_dev.h>
#include <rtp_md_internal.h>
#include <vt_audio_src.h>
#include <vt_audio_storage_plan.h>

#include <gtest/gtest.h>

#include <execinfo.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCountsMalloc = false;
#else
constexpr bool kCountsMalloc = true;
#endif

// The first allocations of a counting scope keep their call stacks, so a failure says where.
constexpr size_t kKeptStacks = 3;
constexpr int kStackDepth = 24;
struct KeptStack {
    int depth = 0;
    std::array<void*, kStackDepth> pc{};
};

thread_local bool t_counting = false;
thread_local int t_inside_new = 0;  // malloc called by operator new is counted once, as the new
thread_local std::array<KeptStack, kKeptStacks> t_stacks{};
thread_local size_t t_kept = 0;
std::atomic<uint64_t> g_counted{0};

// Sizes allocated on a watching thread while the watched lock is held (by that thread: nothing else
// takes it in these tests). A fixed array, so recording allocates nothing itself.
constexpr size_t kLockedSizes = 512;
RTP_MD_LOCK g_watched_lock = nullptr;
thread_local bool t_watching = false;
thread_local std::array<size_t, kLockedSizes> t_locked_sizes{};
thread_local size_t t_locked_count = 0;

void note_size(size_t size) {
    if (t_watching && g_watched_lock != nullptr && g_watched_lock->word.held() &&
        t_locked_count < kLockedSizes) {
        t_locked_sizes[t_locked_count++] = size;
    }
}

void note_allocation() {
    if (!t_counting) {
        return;
    }
    g_counted.fetch_add(1, std::memory_order_relaxed);
    if (t_kept < kKeptStacks) {
        // Taking the stack may allocate itself (the unwinder loads on first use): not counted.
        t_counting = false;
        KeptStack& kept = t_stacks[t_kept++];
        kept.depth = backtrace(kept.pc.data(), kStackDepth);
        t_counting = true;
    }
}

// The kept stacks as text, function names and lines where the build can tell them.
std::string kept_stacks() {
    std::ostringstream text;
    for (size_t s = 0; s < t_kept; ++s) {
        const KeptStack& kept = t_stacks[s];
        text << "  allocation " << s + 1 << ":\n";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        for (int f = 0; f < kept.depth; ++f) {
            std::array<char, 512> line{};
            __sanitizer_symbolize_pc(kept.pc[static_cast<size_t>(f)], "%F %L", line.data(), line.size());
            text << "    " << line.data() << "\n";
        }
#else
        char** names = backtrace_symbols(kept.pc.data(), kept.depth);
        for (int f = 0; names != nullptr && f < kept.depth; ++f) {
            text << "    " << names[f] << "\n";
        }
        std::free(static_cast<void*>(names));
#endif
    }
    return text.str();
}

void* counted_new(std::size_t size, std::size_t align) {
    note_allocation();
    note_size(size);
    ++t_inside_new;
    void* p = align <= alignof(std::max_align_t)
                  ? std::malloc(size == 0 ? 1 : size)
                  : std::aligned_alloc(align, (size + align - 1) / align * align);
    --t_inside_new;
    return p;
}

void* counted_new_or_throw(std::size_t size, std::size_t align) {
    void* p = counted_new(size, align);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

/** Counts allocations on this thread while it lives. */
class CountingScope {
public:
    CountingScope() : m_before(g_counted.load()) {
        t_kept = 0;
        t_counting = true;
    }
    ~CountingScope() { t_counting = false; }
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    CountingScope(CountingScope&&) = delete;
    CountingScope& operator=(CountingScope&&) = delete;
    uint64_t count() const { return g_counted.load() - m_before; }

private:
    uint64_t m_before;
};

}  // namespace

void* operator new(std::size_t size) {
    return counted_new_or_throw(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return counted_new_or_throw(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t align) {
    return counted_new_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return counted_new_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_new(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_new(size, alignof(std::max_align_t));
}
// The replaced operators above take their blocks from malloc, so free is their match; inlined into a
// caller, GCC sees only the operator new and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// glibc lets a program interpose its allocator and reach its own through the __libc_ names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size) {
    if (t_inside_new == 0) {
        note_allocation();
        note_size(size);
    }
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    note_allocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    note_allocation();
    note_size(size);
    return __libc_realloc(p, size);
}
}
#endif

namespace {

using namespace rtp_ses_dev_test;

constexpr uint32_t kFrames = 128;
constexpr uint32_t kPlayerRate = 44100;  // the backing track crosses the rate converters
constexpr size_t kMembers = 2;
constexpr size_t kAlarms = 2;

// Member audio sessions that neither allocate nor keep what they are sent.
struct Member {
    double phase = 0.0;
    uint64_t sent_bytes = 0;
};

int member_render(int /*device*/, void* arg, unsigned char* pcm, unsigned int bytes) {
    auto* m = static_cast<Member*>(arg);
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const auto v = static_cast<int16_t>(9000.0 * std::sin(m->phase));
        std::memcpy(pcm + i, &v, 2);
        std::memcpy(pcm + i + 2, &v, 2);
        m->phase += 0.03;
    }
    return 0;
}

// The receive buffer's reader in doubles, which a session at the mixer's rate installs beside its PCM one.
int member_render_doubles(void* arg, double* frames, unsigned int channels, unsigned int count) {
    auto* m = static_cast<Member*>(arg);
    for (size_t i = 0; i < static_cast<size_t>(channels) * count; i += channels) {
        for (size_t c = 0; c < channels; ++c) {
            frames[i + c] = 0.3 * std::sin(m->phase);
        }
        m->phase += 0.03;
    }
    return 0;
}

int member_capture(int /*device*/, void* arg, unsigned char* /*pcm*/, unsigned int bytes) {
    static_cast<Member*>(arg)->sent_bytes += bytes;
    return 0;
}

// A backing track of endless 16-bit stereo noise-free ramps, for the render mix and every peer.
struct Track {
    int16_t value = 0;
    int reads = 0;
};

void fill_track(Track* t, unsigned char* buf, unsigned int bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        t->value = static_cast<int16_t>(t->value + 7);
        std::memcpy(buf + i, &t->value, 2);
    }
    ++t->reads;
}

int track_pcm(void* obj, unsigned char* buf, unsigned int bytes) {
    fill_track(static_cast<Track*>(obj), buf, bytes);
    return 0;
}

int track_delayed(void* obj, uint32_t /*peer*/, unsigned char* buf, unsigned int bytes) {
    fill_track(static_cast<Track*>(obj), buf, bytes);
    return 0;
}

int track_free(void* /*obj*/, uint32_t* free_bytes) {
    *free_bytes = 0;
    return 0;
}

uint32_t no_interval() {
    return 5;
}

// The driver's I/O thread with every output wanted, in buffers made before the cycles run and large
// enough for every period the cycles use.
struct IoBuffers {
    static constexpr uint32_t kMaxFrames = 2048;

    std::vector<double> input = std::vector<double>(2 * kMaxFrames);
    std::vector<double> main = std::vector<double>(2 * kMaxFrames);
    std::vector<double> monitor = std::vector<double>(2 * kMaxFrames);
    std::vector<int16_t> record = std::vector<int16_t>(2 * kMaxFrames);
    std::array<std::vector<double>, RTP_SES_DEV_PEER_NUM> through;
    RTP_SES_DEV_RENDER_BUF buf{};

    IoBuffers() {
        for (size_t i = 0; i < kMaxFrames; ++i) {
            input[2 * i] = 0.8 * std::sin(0.05 * static_cast<double>(i));
            input[2 * i + 1] = -input[2 * i];
        }
        buf.main = reinterpret_cast<unsigned char*>(main.data());
        buf.monitor = reinterpret_cast<unsigned char*>(monitor.data());
        buf.record = reinterpret_cast<unsigned char*>(record.data());
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            through[k].assign(2 * kMaxFrames, 0.0);
            buf.peer[k] = reinterpret_cast<unsigned char*>(through[k].data());
        }
    }
};

// Every node in use: own input (mono, reverb amount, capture limiter), two members sending and
// receiving with a fade running (one read in doubles, one in PCM), the backing track at another rate
// towards the mix and every peer, alarms, the monitor with its delay, record, the driver's separate
// outputs, and settings that change while the cycles run (volumes, pans, send mute).
class FullGraph {
public:
    FullGraph() {
        d.dev.input_monitor = 1;
        d.dev.input_mono = 1;
        d.dev.input_delay = 20;
        d.dev.delay_funcs.get_interval = no_interval;
        d.dev.reverb_amount = 64;
        d.dev.notify_refill = nullptr;
        for (size_t k = 0; k < kMembers; ++k) {
            d.open_peer(k, true, true, 0.0);
            d.dev.peer[k].cb_arg = &members[k];
            d.dev.peer[k].render_cb = member_render;
            d.dev.peer[k].capture_cb = member_capture;
        }
        d.dev.peer[0].render_doubles_cb = member_render_doubles;  // the other member is read in PCM
        alarm_pcm.assign(2 * kFrames * 4, 3000);
        d.dev.audfile = &player;
        d.set_formats();
    }
    ~FullGraph() { d.dev.audfile = nullptr; }
    FullGraph(const FullGraph&) = delete;
    FullGraph& operator=(const FullGraph&) = delete;
    FullGraph(FullGraph&&) = delete;
    FullGraph& operator=(FullGraph&&) = delete;

    void cycle(size_t i) {
        // Settings as the engine thread would change them between cycles.
        d.dev.vol_capture = static_cast<uint8_t>(100 + i % 27);
        d.dev.vol_master = static_cast<uint8_t>(90 + i % 37);
        d.dev.vol_member[i % kMembers] = static_cast<uint8_t>(60 + i % 60);
        d.dev.pan_member[1] = static_cast<uint8_t>(i % 255);
        d.send_mute = (i / 50) % 2 == 1 ? 1 : 0;
        for (size_t a = 0; a < kAlarms; ++a) {
            RTP_SES_DEV_ALARM& alarm = d.dev.alarm[a];
            if (alarm.pos == nullptr) {  // played out: start it again
                alarm.data = reinterpret_cast<unsigned char*>(alarm_pcm.data());
                alarm.pos = alarm.data;
                alarm.end = alarm.data + alarm_pcm.size() * sizeof(int16_t);
                alarm.volume = 100;
            }
        }
        rtp_ses_dev_capture_callback(&d.dev, reinterpret_cast<const unsigned char*>(io.input.data()), frames);
        io.buf.frames = frames;
        rtp_ses_dev_render_callback(&d.dev, &io.buf);
    }

    /** The capture and render formats as a driver sets them, each on its own. */
    void set_capture(uint32_t rate, uint8_t channels) {
        rtp_ses_dev_set_capture_format(&d.dev,
                                       RTP_SES_DEV_AUDIO_FORMAT{rate, channels, RTP_SES_DEV_PCM_FLOAT64});
    }
    void set_render(uint32_t rate) {
        rtp_ses_dev_set_render_format(&d.dev, RTP_SES_DEV_AUDIO_FORMAT{rate, 2, RTP_SES_DEV_PCM_FLOAT64});
        const RTP_AUD_FMT record_format{rate, 2, 16};
        rtp_ses_dev_set_record_format(&d.dev, &record_format);
    }

    /** Another backing track as the engine thread starts it: the player and its formats in one locked
     *  section. */
    void set_player(uint32_t rate, uint8_t channels) {
        rtp_md_lock(d.dev.lock);
        player.rate = rate;
        player.channels = channels;
        rtp_ses_dev_apply_formats(&d.dev);
        rtp_md_unlock(d.dev.lock);
    }

    /** A member's agreed formats as the engine thread stores them, then the slot's preparation. */
    void set_member(size_t k, const RTP_AUD_FMT& fmt) {
        rtp_md_lock(d.dev.lock);
        d.dev.peer[k].recv_fmt = fmt;
        d.dev.peer[k].send_fmt = fmt;
        rtp_md_unlock(d.dev.lock);
        rtp_ses_dev_prepare_session(&d.dev, static_cast<uint32_t>(k));
    }

    TestDriver d;
    Member members[kMembers];
    Track track;
    RTP_SES_DEV_PLAYER player{&track, kPlayerRate, 2, 16, track_pcm, track_delayed, track_free};
    std::vector<int16_t> alarm_pcm;
    IoBuffers io;
    uint32_t frames = kFrames;  // the period: a driver may change it from one cycle to the next
};

TEST(RtpSesDevAllocationHook, CountsAllocationsOnTheFlaggedThreadOnly) {
    uint64_t counted = 0;
    {
        CountingScope scope;
        auto* one = new std::vector<double>(64);
        delete one;
        if (kCountsMalloc) {
            void* raw = std::malloc(32);
            std::free(raw);
        }
        counted = scope.count();
    }
    EXPECT_EQ(counted, kCountsMalloc ? 3u : 2u);  // the vector, its storage and the malloc

    // Another thread allocating while this one counts adds nothing (the thread is made first: making
    // it allocates here).
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!go.load()) {
            std::this_thread::yield();
        }
        delete new int(1);
        done.store(true);
    });
    {
        CountingScope scope;
        go.store(true);
        while (!done.load()) {
            std::this_thread::yield();
        }
        counted = scope.count();
    }
    other.join();
    EXPECT_EQ(counted, 0u);
}

// What the cycles after a change allocated, and where the first allocations came from.
struct PhaseCount {
    uint64_t count = 0;
    std::string where;
};

PhaseCount count_cycles(FullGraph& g, size_t& i, size_t cycles) {
    PhaseCount result;
    {
        CountingScope scope;
        for (size_t end = i + cycles; i < end; ++i) {
            g.cycle(i);
        }
        result.count = scope.count();
    }
    if (result.count != 0) {  // told after the count, so the telling is not counted
        result.where = kept_stacks();
    }
    return result;
}

// Each change as the driver's I/O thread or the engine thread makes it between two cycles; the
// change itself may allocate, the cycles after it may not. The changes follow one another on one
// graph, as a session meets them: the cycles of a phase run long enough for the rate converters, the
// monitor delay and the peers' send granules to meet every block size of the new format.
struct FormatChange {
    const char* name;
    std::function<void(FullGraph&)> apply;
};

TEST(RtpSesDevAllocationFree, CyclesAllocateNothingFromTheFirstAfterBuildOrFormatChange) {
    const std::vector<FormatChange> changes = {
        {"the first cycles after the graph is built", [](FullGraph&) {}},
        {"capture at 44100 Hz", [](FullGraph& g) { g.set_capture(44100, 2); }},
        {"capture from a mono device", [](FullGraph& g) { g.set_capture(44100, 1); }},
        {"capture from a four-channel device", [](FullGraph& g) { g.set_capture(44100, 4); }},
        {"stereo input without the mono mix",
         [](FullGraph& g) {
             g.set_capture(48000, 2);
             g.d.dev.input_mono = 0;
         }},
        {"render (the mixer) at 44100 Hz", [](FullGraph& g) { g.set_render(44100); }},
        {"the whole device back at 48000 Hz",
         [](FullGraph& g) {
             g.set_capture(48000, 2);
             g.set_render(48000);
             g.d.dev.input_mono = 1;
         }},
        {"a member agreeing on 44100 Hz mono",
         [](FullGraph& g) {
             g.set_member(1, RTP_AUD_FMT{44100, 1, 16});
         }},
        {"a backing track at 22050 Hz mono", [](FullGraph& g) { g.set_player(22050, 1); }},
        {"a period of 256 frames", [](FullGraph& g) { g.frames = 256; }},
        {"a period of 64 frames", [](FullGraph& g) { g.frames = 64; }},
        {"a period of 100 frames", [](FullGraph& g) { g.frames = 100; }},
        {"a period of 1024 frames the driver named",
         [](FullGraph& g) {
             rtp_ses_dev_set_period(&g.d.dev, 1024);
             g.frames = 1024;
         }},
        {"a period of 2048 frames at 44100 Hz the driver named",
         [](FullGraph& g) {
             rtp_ses_dev_set_period(&g.d.dev, 2048);
             g.set_capture(44100, 2);
             g.set_render(44100);
             g.frames = 2048;
         }},
        {"the whole device at 44100 Hz, period 128",
         [](FullGraph& g) {
             g.set_capture(44100, 2);
             g.set_render(44100);
             g.frames = kFrames;
         }},
    };
    constexpr size_t kCyclesPerPhase = 200;
    std::vector<PhaseCount> counts;
    uint64_t sent_before = 0;
    uint64_t sent_after = 0;
    std::thread io([&] {
        FullGraph g;
        size_t i = 0;
        for (const FormatChange& change : changes) {
            change.apply(g);
            counts.push_back(count_cycles(g, i, kCyclesPerPhase));
            if (counts.size() == 1) {
                sent_before = g.members[0].sent_bytes;
            }
        }
        sent_after = g.members[0].sent_bytes;
    });
    io.join();
    EXPECT_GT(sent_after, sent_before);  // the graph carried audio through the changes
    ASSERT_EQ(counts.size(), changes.size());
    for (size_t p = 0; p < changes.size(); ++p) {
        EXPECT_EQ(counts[p].count, 0u) << "allocations in the " << kCyclesPerPhase << " cycles after "
                                       << changes[p].name << "; the first:\n"
                                       << counts[p].where;
    }
}

TEST(RtpSesDevAllocationFree, FullGraphCyclesAllocateNothingInTheSteadyState) {
    PhaseCount warm_up;
    PhaseCount steady;
    size_t sent_before = 0;
    int reads_before = 0;
    std::thread io([&] {
        FullGraph g;
        size_t i = 0;
        warm_up = count_cycles(g, i, 8);
        sent_before = g.members[0].sent_bytes + g.members[1].sent_bytes;
        reads_before = g.track.reads;
        steady = count_cycles(g, i, 400);
        // The graph really carried audio: members were sent blocks and the track was read.
        EXPECT_GT(g.members[0].sent_bytes + g.members[1].sent_bytes, sent_before);
        EXPECT_GT(g.track.reads, reads_before);
        double main_peak = 0.0;
        for (double v : g.io.main) {
            main_peak = std::max(main_peak, std::fabs(v));
        }
        EXPECT_GT(main_peak, 0.01);
    });
    io.join();
    EXPECT_EQ(steady.count, 0u) << "allocations in 400 steady cycles (warm-up made " << warm_up.count
                                << "); the first:\n"
                                << steady.where;
}

// What `change` allocated on this thread while `lock` was held.
template <typename Fn>
std::vector<size_t> sizes_allocated_holding(RTP_MD_LOCK lock, Fn change) {
    g_watched_lock = lock;
    t_locked_count = 0;
    t_watching = true;
    change();
    t_watching = false;
    g_watched_lock = nullptr;
    return {t_locked_sizes.begin(), t_locked_sizes.begin() + static_cast<std::ptrdiff_t>(t_locked_count)};
}

void expect_not_allocated(const std::vector<size_t>& sizes, size_t samples) {
    ASSERT_LT(sizes.size(), kLockedSizes);
    for (const size_t bytes : sizes) {
        EXPECT_NE(bytes, samples * sizeof(double))
            << "a block's storage was allocated under the session lock";
    }
}

// `apply` under the session lock, as the engine makes a change, with a plan made for `coming`.
void change_under_plan(TestDriver& d, const RTP_SES_DEV_COMING_FORMATS& coming,
                       const std::function<void()>& apply) {
    RTP_SES_DEV_CHANGE_PLAN plan;
    rtp_ses_dev_plan_change(&d.dev, plan, coming);
    rtp_md_lock(d.dev.lock);
    plan.adopt([&d, &apply] {
        apply();
        rtp_ses_dev_apply_formats(&d.dev);
    });
    rtp_md_unlock(d.dev.lock);
}

// A member's first preparation sizes its slot's blocks, and one at a new rate may grow every block of
// the graph. That storage is made before the session lock is taken: no block's storage is allocated
// while it is held, so a cycle waiting for the lock does not wait for blocks to be allocated and
// cleared.
TEST(RtpSesDevAllocationFree, BlocksGrownForAJoiningMemberGetTheirStorageOutsideTheSessionLock) {
    TestDriver d;
    d.set_formats();
    d.open_peer(0);
    d.cycle(kFrames);
    const size_t before = d.dev.workspace->rtp_in[1]->capacity();

    const std::vector<size_t> sizes =
        sizes_allocated_holding(d.dev.lock, [&d] { d.open_peer(1, true, true, 1.0, 44100); });

    const size_t after = d.dev.workspace->rtp_in[1]->capacity();
    ASSERT_GT(after, before) << "the blocks did not grow, so this shows nothing";
    expect_not_allocated(sizes, after);
    // The blocks kept their place in the graph: the member at the new rate is heard.
    d.peers[1].recv_level = 0.25;
    for (int c = 0; c < 200; ++c) {
        d.cycle(kFrames);
    }
    EXPECT_GT(peak_of(d.main, 1.0), 0.1);
}

// A backing track at a rate far from the mixer's widens every block; the storage is planned for the
// track about to start, before the lock under which it starts.
TEST(RtpSesDevAllocationFree, BlocksGrownForANewBackingTrackGetTheirStorageOutsideTheSessionLock) {
    TestDriver d;
    d.set_formats();
    d.open_peer(0);
    d.cycle(kFrames);
    const size_t before = d.dev.workspace->cap_in->capacity();
    Track track;
    RTP_SES_DEV_PLAYER player{&track, 22050, 2, 16, track_pcm, track_delayed, track_free};

    const std::vector<size_t> sizes = sizes_allocated_holding(d.dev.lock, [&d, &player] {
        change_under_plan(d, RTP_SES_DEV_COMING_FORMATS{&player, nullptr},
                          [&d, &player] { d.dev.audfile = &player; });
    });

    const size_t after = d.dev.workspace->cap_in->capacity();
    ASSERT_GT(after, before) << "the blocks did not grow, so this shows nothing";
    expect_not_allocated(sizes, after);
    for (int c = 0; c < 50; ++c) {
        d.cycle(kFrames);
    }
    EXPECT_GT(track.reads, 0);
    d.dev.audfile = nullptr;
}

// Each change needs new rate converters: a member at another rate than the mixer's, a backing track,
// a host format that the alarms convert from. They are built before the session lock: none is
// allocated while it is held, and each node has its converter when the change is done.
struct ConverterChange {
    const char* name;
    std::function<void(TestDriver&)> make;
    std::function<bool(const TestDriver&)> converted;  // the nodes the change gave converters
};

TEST(RtpSesDevAllocationFree, ConvertersAChangeNeedsAreBuiltOutsideTheSessionLock) {
    Track track;
    RTP_SES_DEV_PLAYER player{&track, 22050, 2, 16, track_pcm, track_delayed, track_free};
    const RTP_AUD_FMT host_44k{44100, 2, 16};
    const ConverterChange changes[] = {
        {"a member joining at 44.1 kHz", [](TestDriver& d) { d.open_peer(1, true, true, 1.0, 44100); },
         [](const TestDriver& d) {
             return d.dev.workspace->rtp_in[1]->has_converter() &&
                    d.dev.workspace->rtp_out[1]->has_converter();
         }},
        {"a backing track at 22.05 kHz",
         [&player](TestDriver& d) {
             change_under_plan(d, RTP_SES_DEV_COMING_FORMATS{&player, nullptr},
                               [&d, &player] { d.dev.audfile = &player; });
         },
         [](const TestDriver& d) { return d.dev.workspace->audf_in->has_converter(); }},
        {"the host format at 44.1 kHz",
         [&host_44k](TestDriver& d) {
             change_under_plan(d, RTP_SES_DEV_COMING_FORMATS{nullptr, &host_44k},
                               [&d, &host_44k] { d.dev.host_fmt = host_44k; });
         },
         [](const TestDriver& d) {
             bool all = true;
             for (const auto& alarm : d.dev.workspace->alarm_in) {
                 all = all && alarm->has_converter();
             }
             return all;
         }},
    };
    for (const ConverterChange& change : changes) {
        SCOPED_TRACE(change.name);
        TestDriver d;
        d.set_formats();
        d.open_peer(0);
        d.cycle(kFrames);
        ASSERT_FALSE(change.converted(d)) << "the nodes converted before the change, so this shows nothing";

        const std::vector<size_t> sizes =
            sizes_allocated_holding(d.dev.lock, [&d, &change] { change.make(d); });

        EXPECT_TRUE(change.converted(d));
        ASSERT_LT(sizes.size(), kLockedSizes);
        for (const size_t bytes : sizes) {
            EXPECT_NE(bytes, sizeof(VTAudio::VTAudioSRC))
                << "a rate converter was built under the session lock";
        }
        for (int c = 0; c < 50; ++c) {
            d.cycle(kFrames);
        }
        d.dev.audfile = nullptr;
    }
}

}  // namespace

// Two real audio sessions in the device's slots, sending to each other over loopback with SRTP on one
// shared socket each: the cycles that read their datagrams, unprotect, decode and buffer them, and
// render what arrived, allocate nothing.
class CycleReadAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(netc_initModule(), 0u);
        ASSERT_EQ(rtp_InitModule(), 0u);
        ASSERT_EQ(rtp_aud_InitModule(), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(rtp_aud_EndModule(), 0u);
        EXPECT_EQ(rtp_EndModule(), 0u);
        netc_endModule();
    }
};

// The sessions reach the driver's slots as the engine's member sessions do: through the adapter.
void attach_slots(TestDriver& d) {
    RTP_AUD_DEV_PEER_REFS refs{};
    for (uint32_t k = 0; k < RTP_AUD_DEV_SLOTS; ++k) {
        refs.render_cb[k] = &d.dev.peer[k].render_cb;
        refs.render_doubles_cb[k] = &d.dev.peer[k].render_doubles_cb;
        refs.capture_cb[k] = &d.dev.peer[k].capture_cb;
        refs.receive_cb[k] = &d.dev.peer[k].receive_cb;
        refs.cb_arg[k] = &d.dev.peer[k].cb_arg;
    }
    refs.idle_render = rtp_ses_dev_idle_render;
    refs.idle_capture = rtp_ses_dev_idle_capture;
    refs.get_interval = &d.dev.delay_funcs.get_interval;
    ASSERT_EQ(rtp_aud_dev_AttachInstance(d.dev.dev_id_base >> 8, &refs), 0u);
}

RTP_SRTP_INFO keys(uint8_t send, uint8_t recv) {
    RTP_SRTP_INFO info{1, 0, 4, {}, {}, {}, {}};
    for (uint8_t i = 0; i < 16; ++i) {
        info.send_master_key[i] = static_cast<uint8_t>(send + i);
        info.recv_master_key[i] = static_cast<uint8_t>(recv + i);
    }
    for (uint8_t i = 0; i < 14; ++i) {
        info.send_master_salt[i] = static_cast<uint8_t>(send ^ i);
        info.recv_master_salt[i] = static_cast<uint8_t>(recv ^ i);
    }
    return info;
}

TEST_F(CycleReadAllocation, ReadingThePartnersDatagramsOnTheCycleAllocatesNothing) {
    constexpr uint32_t kCycleFrames = 128;
    g_interval_ms.store(3);
    TestDriver d;
    ASSERT_TRUE(d.ok);
    ASSERT_NO_FATAL_FAILURE(attach_slots(d));
    d.set_formats();
    rtp_aud_obj sessions[2];
    const RTP_SRTP_INFO srtp[2] = {keys(0xA0, 0x50), keys(0x50, 0xA0)};
    RTP_AUD_SES_PRM prm[2];
    for (uint32_t k = 0; k < 2; ++k) {
        d.open_peer(k, false, false);
        prm[k] = RTP_AUD_SES_PRM{};
        prm[k].device = d.dev.dev_id_base + k;
        prm[k].send_fmt = RTP_AUD_FMT{kRate, 2, 16};
        prm[k].recv_fmt = RTP_AUD_FMT{kRate, 2, 16};
        prm[k].local_addr = rtp_loopback::loopbackAddr(static_cast<uint8_t>(2 + k));
        prm[k].rtp_port = rtp_loopback::freePort(static_cast<uint8_t>(2 + k));
        prm[k].rtcp_port = prm[k].rtp_port;
        prm[k].payload_type = 96;
        prm[k].srtp = &srtp[k];
        prm[k].shared_lock = d.dev.lock;
        ASSERT_EQ(rtp_aud_CreateSession(&sessions[k], &prm[k]), 0u);
        ASSERT_EQ(rtp_aud_dev_SetCallbackArg(prm[k].device, &sessions[k]), 0u);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        const RTP_AUD_SES_PRM& other = prm[1 - k];
        const RTP_MEMBER_PRM member =
            rtp_loopback::loopbackMember(static_cast<uint8_t>(3 - k), other.rtp_port, other.rtcp_port);
        ASSERT_EQ(rtp_aud_SetRemote(&sessions[k], &member, 0), 0u);
        ASSERT_EQ(rtp_aud_RecvStart(&sessions[k], 200, 10, 0), 0u);
        ASSERT_EQ(rtp_aud_SendStart(&sessions[k], 0, 0, 0), 0u);
    }
    d.own_level = 0.25;
    d.want_record = false;  // the driver's own recording grows a vector
    PhaseCount steady;
    double heard = 0.0;
    bool read_on_cycle[2] = {false, false};
    std::thread io([&] {
        // The device clock, not a synchronisation: the receive buffers see a steady stream.
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(1000000 * kCycleFrames / kRate);
        auto run = [&](size_t cycles) {
            for (size_t i = 0; i < cycles; ++i) {
                d.cycle(kCycleFrames);
                next += period;
                std::this_thread::sleep_until(next);
            }
        };
        run(200);  // handshake-free start: the buffers fill and the members start rendering
        {
            CountingScope scope;
            run(400);
            steady.count = scope.count();
        }
        heard = peak_of(d.through[0], 1.0);
        for (size_t k = 0; k < 2; ++k) {
            read_on_cycle[k] = sessions[k].cycle_reads.load() != 0;
        }
        if (steady.count != 0) {
            steady.where = kept_stacks();
        }
    });
    io.join();
    EXPECT_EQ(steady.count, 0u) << "allocations in 400 cycles that read the members; the first:\n"
                                << steady.where;
    EXPECT_GT(heard, 0.01) << "slot 0 heard its partner";
    EXPECT_TRUE(read_on_cycle[0] && read_on_cycle[1]) << "the cycle read the datagrams";
    for (rtp_aud_obj& session : sessions) {
        EXPECT_EQ(rtp_aud_DeleteSession(&session), 0u);
    }
    EXPECT_EQ(rtp_aud_dev_AttachInstance(d.dev.dev_id_base >> 8, nullptr), 0u);
}
