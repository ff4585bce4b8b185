// The receive buffer against scripted arrival schedules: a 1 kHz tone sent in packets of 128 frames at
// 48 kHz, delivered late, reordered, twice or not at all, and read every 128 frames as the render side
// does. What comes out is judged by its continuity as a sine. The packets' gaps are worked out from
// their sequence numbers and timestamps as the audio session's receive thread does.

#include "rtp_aud_buf_fixture.h"

#include <SineContinuity.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 128;
constexpr double kPeriodMs = 1000.0 * kFrames / kRate;
constexpr double kAmplitude = 0.5;
constexpr double kPeriodSamples = 48.0;  // 1 kHz

/** One datagram on its way: when it arrives and which packet it carries. */
struct Arrival {
    double at_ms;
    uint32_t packet;  // index of the packet sent at packet * kPeriodMs
};

/** What the run produced. */
struct RunResult {
    VELTRANO::AudioAnalysis::SineContinuityCounts counts;
    uint32_t longest_silence_ms = 0;  // longest run of silent reads after the first sound, when judged
    uint32_t final_fill = 0;
    // From the judged part on: changes of mode, reads that ran the buffer dry, samples dropped or
    // inserted to correct the fill, and the most of them within any 50 ms.
    uint32_t mode_changes = 0;
    uint32_t underruns = 0;
    uint32_t corrections = 0;
    uint32_t most_corrections_in_50_ms = 0;
};

/** What one render cycle did to the buffer. */
struct ReadEffect {
    bool played = false;
    uint32_t mode_before = RTP_AUD_BUF_MODE_BUFFERING;
    uint32_t mode_after = RTP_AUD_BUF_MODE_BUFFERING;
    uint32_t corrections = 0;  // samples dropped or inserted: the ring moved by more or less than the read
};

/** From `at_ms` on the buffer is set to `delay_ms`. */
struct DelayStep {
    double at_ms;
    uint32_t delay_ms;
};

/** The tone's block that starts at sample `from`. */
std::vector<double> toneBlock(uint32_t from) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> s(kFrames);
    for (uint32_t k = 0; k < kFrames; ++k) {
        s[k] = kAmplitude * std::sin(2.0 * kPi * static_cast<double>(from + k) / kPeriodSamples);
    }
    return s;
}

/** The receive thread's and the render side's use of one buffer. */
class Receiver {
public:
    explicit Receiver(uint32_t index) : m_index(index) {}

    void deliver(uint32_t packet) {
        const auto seq = static_cast<uint16_t>(packet);
        const uint32_t ts = packet * kFrames;
        int32_t gap = 0;
        int32_t conceal_gap = 0;
        if (m_started) {
            gap = seq == m_expected_seq ? 0 : static_cast<int32_t>(ts - m_expected_ts);
            conceal_gap = seq == m_conceal_seq ? 0 : static_cast<int32_t>(ts - m_conceal_ts);
        }
        m_started = true;
        if (gap >= 0) {
            m_expected_seq = static_cast<uint16_t>(seq + 1);
        }
        if (conceal_gap >= 0) {
            m_conceal_seq = static_cast<uint16_t>(seq + 1);
        }
        uint32_t cuts_before = 0;
        uint32_t cuts_after = 0;
        uint32_t dropped = 0;
        ASSERT_EQ(rtp_aud_buf_getoverflowcnt(m_index, &cuts_before, &dropped), 0u);
        const std::vector<double> samples = toneBlock(ts);
        const double* planes[1] = {samples.data()};
        EXPECT_EQ(rtp_aud_buf_add_intpol(m_index, planes, kFrames, conceal_gap), 0u);
        EXPECT_EQ(rtp_aud_buf_add(m_index, planes, kFrames, gap), 0u);
        uint32_t mode = 0;
        ASSERT_EQ(rtp_aud_buf_getstate(m_index, &mode), 0u);
        ASSERT_EQ(rtp_aud_buf_getoverflowcnt(m_index, &cuts_after, &dropped), 0u);
        if (mode == RTP_AUD_BUF_MODE_STEADY || mode == RTP_AUD_BUF_MODE_DRAINING ||
            cuts_after != cuts_before) {
            m_rendering = true;
        }
        m_conceal_ts = end(m_conceal_ts, ts, kFrames, conceal_gap);
        m_expected_ts = end(m_expected_ts, ts, kFrames, gap);
    }

    /** One render cycle; appends to `out`. */
    ReadEffect render(std::vector<double>* out) {
        std::vector<double> block(kFrames, 0.0);
        const RTP_AUD_BUF* b = rtp_aud_buf_lookup(m_index);
        ReadEffect effect;
        effect.mode_before = b->mode;
        if (m_rendering) {
            uint32_t mode = RTP_AUD_BUF_MODE_BUFFERING;
            EXPECT_EQ(rtp_aud_buf_getstate(m_index, &mode), 0u);
            if (mode != RTP_AUD_BUF_MODE_BUFFERING) {
                const uint32_t rd = b->rd;
                double* planes[1] = {block.data()};
                effect.played = rtp_aud_buf_get(m_index, planes, kFrames) == 0;
                const uint32_t taken = (b->rd + b->size - rd) % b->size;
                if (effect.played && b->mode != RTP_AUD_BUF_MODE_BUFFERING) {
                    effect.corrections = taken > kFrames ? taken - kFrames : kFrames - taken;
                }
            } else {
                m_rendering = false;  // the session stops reading a buffer that waits for its target
            }
        }
        effect.mode_after = b->mode;
        out->insert(out->end(), block.begin(), block.end());
        return effect;
    }

private:
    static uint32_t end(uint32_t expected, uint32_t ts, uint32_t frames, int32_t gap) {
        const uint32_t e = ts + frames;
        return gap < 0 && static_cast<int32_t>(e - expected) <= 0 ? expected : e;
    }

    uint32_t m_index;
    bool m_started = false;
    bool m_rendering = false;
    uint16_t m_expected_seq = 0;
    uint32_t m_expected_ts = 0;
    uint16_t m_conceal_seq = 0;
    uint32_t m_conceal_ts = 0;
};

}  // namespace

class RecvBufScheduleTest : public RecvBufTest {
protected:
    /** Runs the arrivals through a buffer of 60 ms capacity whose delay follows `steps` (the first at
     *  0); the output is judged from `judge_from_ms` on. */
    RunResult run(std::vector<Arrival> arrivals, const std::vector<DelayStep>& steps, double judge_from_ms,
                  double length_ms) {
        const uint32_t index = create(kRate, 60, 1, 1, 1);
        EXPECT_EQ(rtp_aud_buf_setdelay(index, steps.front().delay_ms), 0u);
        EXPECT_EQ(rtp_aud_buf_setinterval(index, 3), 0u);
        std::stable_sort(arrivals.begin(), arrivals.end(),
                         [](const Arrival& a, const Arrival& b) { return a.at_ms < b.at_ms; });
        Receiver receiver(index);
        std::vector<double> out;
        RunResult result;
        size_t next = 0;
        size_t step = 1;
        uint32_t silent_run = 0;
        bool has_sound = false;
        constexpr auto kCyclesIn50Ms = static_cast<size_t>(50.0 / kPeriodMs);
        std::vector<uint32_t> recent_corrections;
        uint32_t recent_in_50_ms = 0;
        const auto cycles = static_cast<uint32_t>(length_ms / kPeriodMs);
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
            const double read_at = (cycle + 0.5) * kPeriodMs;
            while (next < arrivals.size() && arrivals[next].at_ms <= read_at) {
                now_ms = 100000 + static_cast<uint32_t>(arrivals[next].at_ms);
                receiver.deliver(arrivals[next].packet);
                ++next;
            }
            now_ms = 100000 + static_cast<uint32_t>(read_at);
            if (step < steps.size() && read_at >= steps[step].at_ms) {
                EXPECT_EQ(rtp_aud_buf_setdelay(index, steps[step].delay_ms), 0u);
                ++step;
            }
            const ReadEffect effect = receiver.render(&out);
            const bool played = effect.played;
            has_sound = has_sound || played;
            silent_run = played ? 0 : silent_run + 1;
            recent_corrections.push_back(effect.corrections);
            recent_in_50_ms += effect.corrections;
            if (recent_corrections.size() > kCyclesIn50Ms) {
                recent_in_50_ms -= recent_corrections.front();
                recent_corrections.erase(recent_corrections.begin());
            }
            if (has_sound && read_at >= judge_from_ms) {
                result.longest_silence_ms =
                    std::max(result.longest_silence_ms, static_cast<uint32_t>(silent_run * kPeriodMs));
                result.mode_changes += effect.mode_after != effect.mode_before ? 1 : 0;
                result.underruns += played && effect.mode_after == RTP_AUD_BUF_MODE_BUFFERING ? 1 : 0;
                result.corrections += effect.corrections;
                result.most_corrections_in_50_ms =
                    std::max(result.most_corrections_in_50_ms, recent_in_50_ms);
            }
        }
        // The output lags the sine that was sent; only its continuity is judged.
        VELTRANO::AudioAnalysis::SineContinuity analysis(kRate, 1000.0, kAmplitude, 1,
                                                         static_cast<uint64_t>(judge_from_ms * kRate / 1000));
        analysis.push(out.data(), out.size());
        result.counts = analysis.counts();
        result.final_fill = fill(index);
        EXPECT_EQ(rtp_aud_buf_delete(index), 0u);
        return result;
    }

    /** Every packet of `length_ms`, each delayed by 1 ms plus a uniform share of `spread_ms`, and
     *  `drop_percent` of them lost (seeded). *lost gets the number lost. */
    static std::vector<Arrival> uniformDelays(double length_ms, double spread_ms, uint32_t seed,
                                              uint32_t drop_percent = 0, uint32_t* lost = nullptr) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> delay(0.0, spread_ms);
        std::vector<Arrival> arrivals;
        uint32_t dropped = 0;
        for (uint32_t k = 0; k * kPeriodMs < length_ms; ++k) {
            const double d = delay(random);
            if (drop_percent > 0 && random() % 100 < drop_percent) {
                ++dropped;
                continue;
            }
            arrivals.push_back({k * kPeriodMs + 1.0 + d, k});
        }
        if (lost != nullptr) {
            *lost = dropped;
        }
        return arrivals;
    }

    /** Every packet of `length_ms` 1 ms after it was sent. */
    static std::vector<Arrival> onTime(double length_ms) { return uniformDelays(length_ms, 0.0, 1); }

    static void print(const char* name, const RunResult& r) {
        std::printf("[ measured ] %s: %llu breaks, %llu silent of %llu windows, longest silence %u ms\n",
                    name, static_cast<unsigned long long>(r.counts.breaks),
                    static_cast<unsigned long long>(r.counts.silent),
                    static_cast<unsigned long long>(r.counts.windows), r.longest_silence_ms);
    }
};

struct SpreadCase {
    const char* name;
    double spread_ms;
    uint32_t delay_ms;  // set on the buffer: enough for the spread
    uint32_t drop_percent;
    friend void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }
};

class RecvBufSpreadTest : public RecvBufScheduleTest, public ::testing::WithParamInterface<SpreadCase> {};

// A buffer sized for the spread of the arrivals plays the tone on without a break, whether the spread
// keeps the packets in order (below one packet period) or reorders them by several packets; losses
// break it at most once each, and never into silence.
TEST_P(RecvBufSpreadTest, ABufferSizedForTheSpreadKeepsTheToneWhole) {
    const SpreadCase& c = GetParam();
    for (uint32_t seed : {1u, 2u, 3u}) {
        uint32_t lost = 0;
        const RunResult r =
            run(uniformDelays(6000, c.spread_ms, seed, c.drop_percent, &lost), {{0, c.delay_ms}}, 1000, 6000);
        print(c.name, r);
        if (c.drop_percent == 0) {
            EXPECT_EQ(r.counts.breaks, 0u) << "seed " << seed;
        } else {
            EXPECT_LE(r.counts.breaks, lost) << "seed " << seed;
        }
        EXPECT_EQ(r.counts.silent, 0u) << "seed " << seed;
        EXPECT_EQ(r.longest_silence_ms, 0u) << "seed " << seed;
    }
}

const SpreadCase kSpreads[] = {
    {"InOrder2ms", 2.0, 7, 0},      {"Reordered5ms", 5.0, 10, 0}, {"Reordered20ms", 20.0, 25, 0},
    {"Reordered50ms", 50.0, 55, 0}, {"Loss5Percent", 0.0, 5, 5},  {"Reordered20msLoss5", 20.0, 25, 5},
};

INSTANTIATE_TEST_SUITE_P(Spreads, RecvBufSpreadTest, ::testing::ValuesIn(kSpreads),
                         [](const ::testing::TestParamInfo<SpreadCase>& test) { return test.param.name; });

/** One scripted change to packets that otherwise arrive on time. */
struct ScriptCase {
    const char* name;
    uint32_t first;       // first packet changed
    uint32_t count;       // packets changed
    double late_periods;  // how much later each arrives, in packet periods
    bool is_duplicate;    // a second copy arrives that much later instead
    uint32_t delay_ms;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class RecvBufScriptTest : public RecvBufScheduleTest, public ::testing::WithParamInterface<ScriptCase> {};

// Packets late but in time for their slot, a later packet arriving first, a packet delivered twice and
// one arriving after its slot was played: the tone goes on unbroken and never falls silent.
TEST_P(RecvBufScriptTest, TheToneGoesOnUnbroken) {
    const ScriptCase& c = GetParam();
    std::vector<Arrival> arrivals = onTime(3000);
    for (uint32_t k = c.first; k < c.first + c.count; ++k) {
        if (c.is_duplicate) {
            arrivals.push_back({arrivals[k].at_ms + c.late_periods * kPeriodMs, k});
        } else {
            arrivals[k].at_ms += c.late_periods * kPeriodMs;
        }
    }
    const RunResult r = run(arrivals, {{0, c.delay_ms}}, 500, 3000);
    print(c.name, r);
    EXPECT_EQ(r.counts.breaks, 0u);
    EXPECT_EQ(r.counts.silent, 0u);
    EXPECT_EQ(r.longest_silence_ms, 0u);
}

const ScriptCase kScripts[] = {
    {"LateBurstInOrder", 500, 4, 2.5, false, 10},       // 6.7 ms late each, still in order among themselves
    {"SwappedPair", 500, 1, 1.5, false, 10},            // 500 arrives after 501
    {"ReorderedByFive", 500, 1, 5.5, false, 20},        // 500 arrives after 505, its slot still unread
    {"ReorderedRun", 500, 6, 6.5, false, 25},           // 500..505 arrive after 506..511
    {"Duplicate", 500, 1, 2.0, true, 10},               // 500 twice, the copy after 502
    {"DuplicatedRun", 500, 8, 1.0, true, 10},           // every packet of a run twice
    {"AfterItsSlotWasPlayed", 500, 1, 8.0, false, 10},  // 21 ms late against 10 ms: concealed, then dropped
};

INSTANTIATE_TEST_SUITE_P(Scripts, RecvBufScriptTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& test) { return test.param.name; });

// Nothing arrives for 150 ms, then the held-back packets come at once: concealment covers what it can,
// the buffer runs dry and waits for its target, and then plays on from what arrives, by itself and
// without a break, silent for no longer than its own delay beyond the outage.
TEST_F(RecvBufScheduleTest, AStarvedBufferRecoversByItself) {
    std::vector<Arrival> arrivals = onTime(4000);
    const double outage_from = 1500;
    const double outage_ms = 150;
    for (Arrival& a : arrivals) {
        if (a.at_ms >= outage_from && a.at_ms < outage_from + outage_ms) {
            a.at_ms = outage_from + outage_ms;
        }
    }
    const RunResult during = run(arrivals, {{0, 10}}, outage_from - 200, 4000);
    print("outage", during);
    EXPECT_GT(during.counts.silent, 0u) << "150 ms without packets is more than concealment covers";
    EXPECT_LE(during.longest_silence_ms, outage_ms + 10 + 2 * kPeriodMs);
    const RunResult after = run(arrivals, {{0, 10}}, outage_from + outage_ms + 200, 4000);
    print("after the outage", after);
    EXPECT_EQ(after.counts.breaks, 0u);
    EXPECT_EQ(after.counts.silent, 0u);
    EXPECT_EQ(after.longest_silence_ms, 0u);
}

// The adaptive sizing moves the delay up under jitter and back down after it: the buffer follows by
// resampling, without a break, and ends near its new target.
TEST_F(RecvBufScheduleTest, GrowingAndShrinkingBackKeepsTheTone) {
    std::vector<Arrival> arrivals = uniformDelays(8000, 2.0, 5);
    const RunResult r = run(arrivals, {{0, 5}, {1000, 25}, {4000, 5}}, 500, 8000);
    print("grow and shrink", r);
    EXPECT_EQ(r.counts.breaks, 0u);
    EXPECT_EQ(r.counts.silent, 0u);
    const uint32_t target = 5 * kRate / 1000;
    EXPECT_LE(r.final_fill, target + target / 2 + kFrames) << "back near the 5 ms target";
}

/** An arrival pattern and what the buffer's band should make of it. */
struct BandCase {
    const char* name;
    double spread_ms;       // each packet delayed by up to this much, uniformly
    uint32_t drop_percent;  // packets lost
    double sender_slower;   // share by which the sender's clock runs slow: the fill really falls
    double held_from_ms;    // the packets due from then on are held back and arrive together,
    double held_ms;         // this much later
    uint32_t delay_ms;
    // Expected from the judged part on.
    uint32_t most_mode_changes;
    uint32_t most_corrections_in_50_ms;  // one sample moves a 1 kHz tone by 0.13 rad
    bool corrects;                       // the fill is brought back into the band
    bool runs_dry;                       // the buffer runs empty and waits for its target at once
    friend void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
};

class RecvBufBandTest : public RecvBufScheduleTest, public ::testing::WithParamInterface<BandCase> {
protected:
    static std::vector<Arrival> arrivals(const BandCase& c, uint32_t seed, double length_ms, uint32_t* lost) {
        std::vector<Arrival> a = uniformDelays(length_ms, c.spread_ms, seed, c.drop_percent, lost);
        for (Arrival& one : a) {
            one.at_ms += one.packet * kPeriodMs * c.sender_slower;
            if (one.at_ms >= c.held_from_ms && one.at_ms < c.held_from_ms + c.held_ms) {
                one.at_ms = c.held_from_ms + c.held_ms;
            }
        }
        return a;
    }
};

// The band around the target is kept against the fill that holds over the recent reads, not the fill
// of one read: arrivals that swing the fill of single reads across the band, a run of late packets and
// losses leave the buffer steady and its audio untouched, while a fill that really falls is still
// brought back, and a buffer that runs dry still waits for its target at once.
TEST_P(RecvBufBandTest, TheBandFollowsTheFillNotTheSwingOfSingleReads) {
    const BandCase& c = GetParam();
    constexpr double kLengthMs = 6000;
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        uint32_t lost = 0;
        const RunResult r = run(arrivals(c, seed, kLengthMs, &lost), {{0, c.delay_ms}}, 1000, kLengthMs);
        std::printf(
            "[ measured ] %s: %u mode changes, %u corrections (at most %u in 50 ms), %u underruns, "
            "%llu breaks\n",
            c.name, r.mode_changes, r.corrections, r.most_corrections_in_50_ms, r.underruns,
            static_cast<unsigned long long>(r.counts.breaks));
        EXPECT_LE(r.mode_changes, c.most_mode_changes);
        EXPECT_LE(r.most_corrections_in_50_ms, c.most_corrections_in_50_ms);
        if (c.corrects) {
            EXPECT_GT(r.corrections, 0u);
            EXPECT_EQ(r.underruns, 0u);
        }
        if (c.runs_dry) {
            EXPECT_EQ(r.underruns, 1u);
            EXPECT_GT(r.counts.silent, 0u);
            EXPECT_LE(r.longest_silence_ms, c.held_ms + c.delay_ms + 2 * kPeriodMs);
        } else {
            EXPECT_EQ(r.underruns, 0u);
            EXPECT_LE(r.counts.breaks, lost) << "a loss breaks the tone at most once";
            EXPECT_EQ(r.counts.silent, 0u);
        }
    }
}

const BandCase kBands[] = {
    // name, spread, drop, slower, held from/for, delay, mode changes, corrections in 50 ms, corrects, dry
    {"Steady", 0.0, 0, 0.0, 0, 0, 5, 0, 0, false, false},
    // The member program's own jitter at 128 frames, with the buffer the session sizes for it.
    {"Jitter5ms", 5.0, 0, 0.0, 0, 0, 11, 0, 0, false, false},
    {"Jitter5msLoss5", 5.0, 5, 0.0, 0, 0, 11, 0, 0, false, false},
    {"Jitter10ms", 10.0, 0, 0.0, 0, 0, 17, 0, 0, false, false},
    // 8 ms without packets against 10 ms, then the held ones at once: the fill dips and comes back.
    {"LateBurst", 0.0, 0, 0.0, 3000, 8, 10, 0, 0, false, false},
    {"Loss5Percent", 0.0, 5, 0.0, 0, 0, 5, 0, 0, false, false},
    // The sender's clock loses 0.3 %: without inserts the buffer would run dry within two seconds.
    {"SlowSenderClock", 0.0, 0, 0.003, 0, 0, 10, 48, 13, true, false},
    {"SlowSenderClockJitter5ms", 5.0, 0, 0.003, 0, 0, 11, 48, 13, true, false},
    // 150 ms without packets against 10 ms, more than concealment covers: dry, buffering at once, then
    // playing again from the target; the held packets come at once, and the buffer drains them.
    {"UnderRun", 0.0, 0, 0.0, 3000, 150, 10, 4, 13, false, true},
};

INSTANTIATE_TEST_SUITE_P(Bands, RecvBufBandTest, ::testing::ValuesIn(kBands),
                         [](const ::testing::TestParamInfo<BandCase>& test) { return test.param.name; });
