/*
 * Checks the distortion and delay effects behind u5m_VdstList, first as words and then as sound.
 * The word tests build a VdstRecord, which selects a local type and runs the set-up entry, then
 * read the results from the record's coefficients, addresses, timers and recorded sends. The block
 * tests create a real block, set its rate before its type, run it until it has settled and then
 * feed it an impulse or a sine. The delay is isolated by comparing two runs that differ in one
 * level.
 */
#include "u5m_vdst.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <u5m_asim.h>
#include <up_cnv.h>
#include <up_filter_design.h>
#include <sef_block.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

// The constructor does the whole set-up, so a test can read the words straight away. The mode is
// written before the set-up entry runs, because the status and wet words depend on it.
struct VdstRecord {
    VdstRecord(uint8_t localType, uint16_t drive, uint16_t device, uint16_t speaker = 2,
               uint16_t presence = 10, uint8_t mode = 2) {
        // Entries 5 to 7 are delay times in tenths of a millisecond, so 1000 is 100 ms. Entry 10
        // is the delay level, and the entries not listed are zero.
        uint16_t u[32] = {drive, device, speaker, presence, 100, 1000, 1500, 2000, 64, 64, 100, 5};
        const uint16_t h[32] = {64};
        r.rec.mode = mode;
        r.Select(&u5m_VdstList, localType, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    RecordingRecord r;
};

TEST(VdstFamily, DriveWordsByDevice) {
    struct Case {
        uint16_t device, drive;
        int16_t clip;
        int32_t factor;
        int segment;
    };
    const Case cases[] = {
        {0, 0, 1024, 32767, 0},   {0, 6, 1024, 4271, 0},  {0, 7, 1024, 4096, 0},  {1, 0, 2048, 32767, 1},
        {1, 1, 4096, 13307, 1},   {1, 60, 4096, 4096, 1}, {4, 0, 2048, 32767, 1}, {4, 7, 4096, 4096, 1},
        {2, 0, 2048, 32767, 2},   {2, 4, 16384, 4096, 2}, {3, 3, 12400, 5411, 2}, {3, 5, 16384, 4096, 2},
        {2, 100, 16384, 4096, 2},
    };
    for (const Case& c : cases) {
        VdstRecord v(0, c.drive, c.device);
        const int16_t* w = v.r.rec.coef;
        // DriveTable holds three segments of 101 entries, one for each drive from 0 to 100. Device
        // 0 reads segment 0, devices 1 and 4 share segment 1, and devices 2 and 3 share segment 2.
        // Device 2 at drive 100 reads entry 101 x 2 + 100 = 302, the last one.
        EXPECT_EQ(w[15], DriveTable[101 * c.segment + c.drive]) << c.device << "/" << c.drive;
        EXPECT_EQ(w[24], c.clip) << c.device << "/" << c.drive;
        const int64_t x = int64_t{c.factor} * LevelConvertSqu[100];
        // The shift by 18 divides by 262144 and rounds down. The 32768 added first is an eighth of
        // a step, not a half, so this is not rounding to nearest, and a tidier formula could miss
        // by one.
        EXPECT_EQ(w[32], static_cast<int16_t>((2 * x + 32768) >> 18)) << c.device << "/" << c.drive;
    }
    // Each segment rises from 8 to 32767 through its stated values.
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(DriveTable[101 * s], 8) << s;
        EXPECT_EQ(DriveTable[101 * s + 100], 32767) << s;
        // Starting at 1 keeps each comparison within its segment. The step from one segment's
        // 32767 to the next one's 8 is a fall and must not be compared.
        for (int i = 1; i <= 100; ++i) {
            EXPECT_GE(DriveTable[101 * s + i], DriveTable[101 * s + i - 1]) << s << " " << i;
        }
    }
    EXPECT_EQ(DriveTable[50], 2866);
    EXPECT_EQ(DriveTable[202 + 75], 8137);
}

// Gathers coefficients in the order the slots are listed, so the result can be compared directly
// with a table row or a filter design's output. At most five slots may be given; with fewer, the
// remaining words stay zero.
std::array<int16_t, 5> Words(const RecordingRecord& r, std::initializer_list<uint16_t> slots) {
    std::array<int16_t, 5> w{};
    size_t k = 0;
    for (const uint16_t s : slots) {
        w[k++] = r.coef[s];
    }
    return w;
}

TEST(VdstFamily, DriveEqGainStopsRisingOnDevicesOneAndFour) {
    struct Case {
        uint16_t device, last;
        std::initializer_list<uint16_t> slots;
    };
    // `last` is the drive from which the section stops changing. For device 1, drives 56 and 57
    // must differ in at least one word, while 57 and 100 must agree in all of them. Device 4 names
    // three slots, so its two spare words are zero on both sides.
    for (const Case& c : {Case{1, 57, {59, 55, 56, 57, 58}}, Case{4, 49, {62, 60, 61}}}) {
        VdstRecord below(0, static_cast<uint16_t>(c.last - 1), c.device);
        VdstRecord at(0, c.last, c.device);
        VdstRecord top(0, 100, c.device);
        EXPECT_NE(Words(below.r, c.slots), Words(at.r, c.slots)) << c.device;
        EXPECT_EQ(Words(at.r, c.slots), Words(top.r, c.slots)) << c.device;
    }
    // The device-1 section at drive 57 is the second post-filter at gain 72.
    std::array<int16_t, 5> w{};
    up_SetIIR(44100, 2, 2, 2, 10, 22, 72, 30, w.data());
    VdstRecord at(0, 57, 1);
    // The design's first word lands in slot 59 and the other four in 55 to 58, which is why the
    // slots are not listed in rising order.
    EXPECT_EQ(Words(at.r, {59, 55, 56, 57, 58}), w);
}

TEST(VdstFamily, PresenceReadsInsideItsSpeakersRows) {
    for (uint16_t speaker = 0; speaker < 6; ++speaker) {
        // Each speaker has 21 rows, 0 to 20. The value 65535 must be held at row 20; used
        // unclamped, it would index far beyond the speaker's own rows.
        for (const uint16_t presence : {uint16_t{0}, uint16_t{20}, uint16_t{65535}}) {
            VdstRecord v(0, 40, 1, speaker, presence);
            const size_t row = presence > 20 ? 20 : presence;
            const auto& lpf = vdist_presence_lpf[speaker][row];
            // Table words 2 and 3 go to slots 35 and 34, so the slot list follows the table's
            // order and not the slots' own.
            EXPECT_EQ(Words(v.r, {37, 33, 35, 34, 36}),
                      (std::array<int16_t, 5>{lpf[0], lpf[1], lpf[2], lpf[3], lpf[4]}))
                << speaker << "/" << presence;
            const auto& shelf = vdist_presence_highshlf[speaker][row];
            EXPECT_EQ(v.r.coef[51], shelf[2]) << speaker;
        }
    }
    // Speaker 1's rows at presence 0, 10 and 20; speaker 0 flat.
    EXPECT_EQ(vdist_presence_lpf[1][10], (std::array<int16_t, 5>{1676, 1676, 1676, 24183, -22307}));
    EXPECT_EQ(vdist_presence_highshlf[1][20], (std::array<int16_t, 3>{11144, -10452, 21682}));
    EXPECT_EQ(vdist_presence_highshlf[1][0], (std::array<int16_t, 3>{1317, -1077, 28908}));
    EXPECT_EQ(vdist_presence_lpf[0][7], (std::array<int16_t, 5>{32767, 0, 0, 0, 0}));
    // The shelf rises with presence.
    for (int p = 1; p <= 20; ++p) {
        EXPECT_GE(vdist_presence_highshlf[1][static_cast<size_t>(p)][0],
                  vdist_presence_highshlf[1][static_cast<size_t>(p - 1)][0]);
    }
}

TEST(VdstFamily, DelayTimesFitTheMemoryAndTheTempoEventOnlyMovesTheTempoTypes) {
    RecordingRecord r;
    r.Select(&u5m_VdstList, 2);
    EXPECT_EQ(u5m_VdstVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 5), 29721);
    EXPECT_EQ(u5m_VdstVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 7), 29721);
    EXPECT_EQ(u5m_VdstVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 5), 1);
    EXPECT_EQ(u5m_VdstVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_VdstVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 1), 0);
    // The longest time (29721, 2.97 s) at 48 kHz would run past the memory: it is held two samples short
    // of it instead of reading the memory round.
    uint16_t u[32] = {40, 1, 2, 10, 70, 29721, 29721, 29721, 64, 64, 100, 5};
    const uint16_t h[32] = {64};
    r.rec.sampleRate = 48000;
    r.Select(&u5m_VdstList, 2, u, h);
    r.Entry(UP_ENTRY_SETUP, 0);
    // Confirms that the limit is really reached: 2.9721 s is about 131070 samples at 44.1 kHz but
    // about 142661 at 48 kHz, above the 131072 of the memory.
    ASSERT_GT(up_CalDly10(48000, 29721), 131072u);
    for (const int slot : {60, 63, 66, 69}) {
        // Address words are stored one per three slots, so slots 60, 63, 66 and 69 are entries 20
        // to 23.
        EXPECT_EQ(r.adrs[slot / 3], 131070u) << slot;
    }
    for (const uint8_t t : {uint8_t{0}, uint8_t{2}}) {
        VdstRecord v(t, 40, 1);
        // Drops the calls made by the set-up, so that anything left afterwards comes from the
        // tempo event.
        v.r.sends.clear();
        v.r.SetTempo(900);
        EXPECT_TRUE(v.r.sends.empty()) << int(t);
    }
    VdstRecord tempo(4, 40, 1);
    const uint32_t before = tempo.r.adrs[63 / 3];
    tempo.r.sends.clear();
    tempo.r.SetTempo(900);
    // Outside the set-up the gates close at once; the new taps follow a tick later.
    EXPECT_EQ(tempo.r.coef[2], 0);
    EXPECT_EQ(tempo.r.coef[63], 0);
    EXPECT_EQ(tempo.r.work.timer.state, 0);
    EXPECT_EQ(tempo.r.rec.timers[1].state, UP_TIMER_ATTACHED);
    // Stands in for the timer's tick: the tempo event has just attached the timer, and this call
    // moves the taps and opens the gates again.
    u5m_SetVdstTempoDelay(&tempo.r.rec);
    EXPECT_NE(tempo.r.adrs[63 / 3], before);
    EXPECT_NE(tempo.r.coef[2], 0);
}

TEST(VdstFamily, SystemConnectionIsAllWetAndTypesDescribeThemselves) {
    VdstRecord system(0, 40, 1, 2, 10, 1);
    EXPECT_EQ(system.r.rec.status, 1);
    EXPECT_EQ(system.r.rec.coef[68], up_GetWetCoe(1, 127, 64, 1));
    EXPECT_EQ(system.r.rec.coef[69], up_GetWetCoe(1, 1, 64, 2));
    RecordingRecord r;
    const uint16_t numbers[6] = {0x6202, 0x6200, 0x6203, 0x6201, 0x6701, 0x6700};
    for (uint8_t t = 0; t < 6; ++t) {
        r.Select(&u5m_VdstList, t);
        EXPECT_EQ(u5m_VdstTypInfo(&r.rec, 0), numbers[t]);
    }
    UP_PrmInfo_s info;
    r.Select(&u5m_VdstList, 4);
    u5m_VdstPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[5], 130);
    EXPECT_EQ(info.ids[12], 163);
    // Local types run from 0 to 5. Type 6 is the first one beyond them, and its set-up must send
    // nothing.
    r.Select(&u5m_VdstList, 6);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(r.sends.empty());
}

// ---- Through a real block ----

std::unique_ptr<BlockU5m> MakeBlock() {
    // The unique_ptr takes over the created block. The cast relies on this factory returning a
    // BlockU5m.
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
}

// Returns a block that has already run 40 x 441 = 17640 frames, 0.4 s at 44.1 kHz, so that
// start-up changes are over before a test measures anything.
std::unique_ptr<BlockU5m> Settled(uint32_t base, const uint16_t* u, float rate) {
    auto block = MakeBlock();
    block->SetSampleRate(rate);
    const uint16_t h[32] = {64};
    block->SetType(base, u, h);
    std::vector<float> a(441, 0.0f), b(441, 0.0f);
    for (int k = 0; k < 40; ++k) {
        float* in[2] = {a.data(), a.data()};
        float* out[2] = {a.data(), b.data()};
        block->Process(in, out, 441);
    }
    return block;
}

struct Stereo {
    std::vector<float> left, right;
};

Stereo Impulse(uint32_t base, uint16_t delayLevel) {
    const uint16_t u[32] = {40, 1, 2, 10, 70, 1000, 1500, 2000, 30, 64, delayLevel, 5};
    auto block = Settled(base, u, 44100.0f);
    // 8192 frames leave room for both echoes, the later of which comes at about 6615.
    constexpr size_t kN = 8192;
    std::vector<float> x(kN, 0.0f), silent(kN, 0.0f);
    x[0] = 0.5f;
    Stereo s{std::vector<float>(kN), std::vector<float>(kN)};
    float* in[2] = {x.data(), silent.data()};
    float* out[2] = {s.left.data(), s.right.data()};
    block->Process(in, out, static_cast<int>(kN));
    return s;
}

// Compares exactly, with no tolerance, which works because both runs take the same path apart from
// the delay level. Equal signals give the full length, so a missing echo fails the test with 8192.
size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return i;
        }
    }
    return a.size();
}

// The delay's part of the output is what a delay level of 0 leaves out: it starts exactly at the left
// (100 ms: 4409 samples) and right (150 ms) delay times.
TEST(VdstBlock, TheDelayEchoesAtItsLeftAndRightTimes) {
    const Stereo with = Impulse(235, 127);
    const Stereo without = Impulse(235, 0);
    EXPECT_EQ(FirstDifference(with.left, without.left), up_CalDly10(44100, 1000));
    EXPECT_EQ(FirstDifference(with.right, without.right), up_CalDly10(44100, 1500));
    EXPECT_EQ(up_CalDly10(44100, 1000), 4409u);
}

class VdstDistortion : public testing::TestWithParam<uint16_t> {};

// A 1 kHz sine at -6 dBFS: the harmonics rise from drive 0 and never fall back as the drive rises, on the
// transistor and the two distortion devices. The vintage tube and device 4 are left out: their harmonic
// generators lead at low drive (harmonics 2 to 10 against the fundamental: tube 1.22 at drive 64, 1.20 at
// 100; device 4 9.5 at drive 0, 3.3 at 32, 3.2 at 100), so the ratio falls as the clipper takes over.
TEST_P(VdstDistortion, RisesWithDrive) {
    // Each drive gets a freshly settled block, so no filter or delay content carries over from the
    // previous measurement.
    const auto at = [&](uint16_t drive) {
        const uint16_t u[32] = {drive, GetParam(), 2, 10, 70, 0, 0, 0, 0, 127};
        auto block = Settled(234, u, 48000.0f);
        return veltrano::test::effects::HarmonicDistortion(*block, 48000.0);
    };
    double previous = at(32);
    EXPECT_GT(previous, 1.5 * at(0));
    for (const uint16_t drive : {64, 127}) {
        const double thd = at(drive);
        // The margin of 0.001 lets the ratio level off once the clipper has reached its limit,
        // while a real fall still fails.
        EXPECT_GT(thd, previous - 1e-3) << drive;
        previous = thd;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, VdstDistortion, testing::Values(0, 2, 3),
                         [](const auto& row) { return "device" + std::to_string(row.param); });

}  // namespace
