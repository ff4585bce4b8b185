// The click generator: click shapes, beat spacing with the carried fraction, continuity across blocks,
// the codec record, the click detector, and concurrent parameter changes while samples are made.

#include <QlAudFileCodecs.h>
#include <QlAudMetronome.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

/** Where `click` starts in `track`; checks that nothing but the clicks sounds. */
std::vector<size_t> clickStarts(const Samples& track, const Samples& click) {
    // Walks the track one position at a time. A match takes the whole click, so the search resumes
    // behind it and a click's own samples never count as a second start.
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < track.size()) {
        // A click cut off by the end of the track still counts: only the part that fits is
        // compared.
        const size_t rest = std::min(click.size(), track.size() - i);
        // A stretch of plain silence must not count as a start. The synthesized tone begins with a
        // 0, so a lone zero at the very end of the track would otherwise match the first sample of
        // the click.
        const bool sounds = std::any_of(track.begin() + static_cast<std::ptrdiff_t>(i),
                                        track.begin() + static_cast<std::ptrdiff_t>(i + rest),
                                        [](int16_t s) { return s != 0; });
        if (sounds && std::equal(click.begin(), click.begin() + static_cast<std::ptrdiff_t>(rest),
                                 track.begin() + static_cast<std::ptrdiff_t>(i))) {
            starts.push_back(i);
            i += rest;
            continue;
        }
        // Silence between clicks passes here one sample at a time. The first nonzero sample
        // outside a click ends the search, which gives one failure instead of one per sample, and
        // the starts found so far are returned.
        EXPECT_EQ(track[i], 0) << "stray sample at " << i;
        if (track[i] != 0) {
            break;
        }
        ++i;
    }
    return starts;
}

TEST(MetronomeClick, SynthesizedToneLengthsAndShape) {
    struct Case {
        AUDFILE_METRONOME_PARAMS params;
        uint32_t rate;
        int result;
        size_t samples;
    };
    // Each row gives type, frequency and length in milliseconds. The expected sizes are whole
    // multiples of rate / frequency, cut to an integer. For 3000 Hz at 44100 that quotient is 14
    // (from 14.7), 3 ms is 132 samples, and nine times 14 fits: 126. For 800 Hz and 100 ms it is
    // 55, and 80 times 55 gives 4400 of the 4410 samples. Rates other than 44100 and 48000 are
    // refused here with -1.
    const Case cases[] = {
        {{0, 2000, 3}, 44100, 0, 132}, {{0, 2000, 3}, 48000, 0, 144},   {{0, 1000, 3}, 44100, 0, 132},
        {{0, 8000, 3}, 48000, 0, 144}, {{0, 800, 100}, 44100, 0, 4400}, {{0, 8000, 100}, 44100, 0, 4410},
        {{0, 3000, 3}, 44100, 0, 126}, {{0, 2000, 3}, 22050, -1, 0},    {{0, 2000, 3}, 96000, -1, 0},
    };
    for (const Case& c : cases) {
        Samples click;
        EXPECT_EQ(QlAudMetronome::buildClick(c.params, c.rate, click), c.result)
            << c.params.frequency << " Hz at " << c.rate;
        if (c.result == 0) {
            EXPECT_EQ(click.size(), c.samples) << c.params.frequency << " Hz at " << c.rate;
        }
    }

    // 8000 Hz at 48000: period 6, sample i = sin(pi / 6 * i) at 0.8 of full scale, cut toward zero.
    Samples click;
    ASSERT_EQ(QlAudMetronome::buildClick({0, 8000, 3}, 48000, click), 0);
    EXPECT_EQ(click[0], 0);
    EXPECT_EQ(click[1], static_cast<int16_t>(std::sin(3.1415926 / 6) * 32767.0 * 0.8));
    // 0.8 * 32767 is 26213.6. Cutting toward zero gives 26213 on both sides of the wave, where
    // rounding would give 26214.
    EXPECT_EQ(click[3], 26213);
    EXPECT_EQ(click[9], -26213);
    EXPECT_EQ(*std::max_element(click.begin(), click.end()), 26213);
}

TEST(MetronomeClick, BuiltinClicksAreShortPercussiveSounds) {
    const Samples& tick = QlAudMetronome::builtinClick(0);
    const Samples& knock = QlAudMetronome::builtinClick(1);
    EXPECT_EQ(tick.size(), 1852u);
    EXPECT_EQ(knock.size(), 2884u);
    for (const Samples* click : {&tick, &knock}) {
        // Compares magnitudes, because the loudest sample may be a negative one.
        const auto peak = std::max_element(click->begin(), click->end(),
                                           [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        EXPECT_NEAR(std::abs(*peak), 26214, 2);
        EXPECT_LT(peak - click->begin(), 200) << "loudest at the attack";
        EXPECT_LT(std::abs(click->back()), 100) << "fades out";
        EXPECT_NE(click->front(), 0);
    }

    Samples at44;
    Samples at48;
    // Type 0 is the synthesized tone, so types 1 and 2 stand for builtinClick(0) and
    // builtinClick(1). At 44100 the built-in samples come back unchanged, and the next type
    // number, 3, is refused.
    ASSERT_EQ(QlAudMetronome::buildClick({1, 0, 0}, 44100, at44), 0);
    EXPECT_EQ(at44, tick);
    ASSERT_EQ(QlAudMetronome::buildClick({2, 0, 0}, 48000, at48), 0);
    // Converted, with the converter's flush: about 48000 / 44100 as long.
    EXPECT_NEAR(static_cast<double>(at48.size()), 2884.0 * 48000 / 44100, 400.0);
    EXPECT_EQ(QlAudMetronome::buildClick({3, 0, 0}, 44100, at48), -1);
}

TEST(MetronomeSetParams, RefusesOutOfRangeValues) {
    struct Case {
        AUDFILE_METRONOME_PARAMS params;
        int result;
    };
    // The limits are inclusive: 800 to 8000 Hz, 3 to 100 ms, types 0 to 2. Frequency and length
    // are checked for type 0 only, so {2, 9, 9999} is accepted although both values lie outside.
    const Case cases[] = {
        {{0, 799, 3}, -6}, {{0, 8001, 3}, -6}, {{0, 2000, 2}, -6}, {{0, 2000, 101}, -6}, {{3, 2000, 3}, -6},
        {{1, 0, 0}, 0},    {{2, 9, 9999}, 0},  {{0, 800, 3}, 0},   {{0, 8000, 100}, 0},
    };
    const AUDFILE_METRONOME_PARAMS before = QlAudMetronome::shared().params();
    for (const Case& c : cases) {
        QlAudMetronome metronome;
        EXPECT_EQ(metronome.setParams(c.params), c.result) << c.params.type << " " << c.params.frequency;
        const AUDFILE_METRONOME_PARAMS now = metronome.params();
        // An accepted set reads back exactly as given, even the values its type ignores. A refused
        // one leaves the defaults of a new generator in place.
        const AUDFILE_METRONOME_PARAMS expected =
            c.result == 0 ? c.params : AUDFILE_METRONOME_PARAMS{0, 2000, 3};
        EXPECT_EQ(std::memcmp(&now, &expected, sizeof(now)), 0);
    }
    // The C function works on the shared generator. It answers a null pointer with -1 and a bad
    // value with -6, and neither may change the shared settings, which later tests also use.
    EXPECT_EQ(audfile_metronome_setparams(nullptr), -1);
    EXPECT_EQ(audfile_metronome_setparams(&cases[0].params), -6);
    const AUDFILE_METRONOME_PARAMS after = QlAudMetronome::shared().params();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(after)), 0);
}

TEST(MetronomeBeat, TempoOneTwentyIsExactlyHalfASecond) {
    QlAudMetronome metronome;
    ASSERT_EQ(metronome.initParams(44100), 0);
    metronome.changeBpm(120);
    // A beat is 44100 * 60 / 120 = 22050 samples. The five extra samples let the eleventh click,
    // at 220500, just begin; clickStarts accepts it from that fragment.
    const Samples track = metronome.getSamples(22050 * 10 + 5);
    const auto starts = clickStarts(track, metronome.clickTone());
    ASSERT_EQ(starts.size(), 11u);
    for (size_t m = 0; m < starts.size(); ++m) {
        EXPECT_EQ(starts[m], m * 22050);
    }
}

TEST(MetronomeBeat, FractionalBeatIsCarried) {
    QlAudMetronome metronome;
    ASSERT_EQ(metronome.setParams({1, 0, 0}), 0);
    ASSERT_EQ(metronome.initParams(44100), 0);
    metronome.changeBpm(110);
    const double beat = 44100.0 * 60.0 / 110.0;  // 24054.545...
    // The length is cut to 1443272 samples, just short of where beat 60 would start, so exactly
    // the beats 0 to 59 fall inside.
    const Samples track = metronome.getSamples(static_cast<int>(beat * 60));
    const auto starts = clickStarts(track, metronome.clickTone());
    ASSERT_EQ(starts.size(), 60u);
    for (size_t m = 1; m < starts.size(); ++m) {
        const size_t gap = starts[m] - starts[m - 1];
        EXPECT_TRUE(gap == 24054 || gap == 24055) << "beat " << m << ": " << gap;
        // The gap check alone would accept a steady 24054. That loses 0.545 of a sample per beat,
        // about 32 samples by beat 59, so each start is also held to within one sample of its
        // ideal place.
        EXPECT_LE(std::abs(static_cast<double>(starts[m]) - static_cast<double>(m) * beat), 1.0) << m;
    }
}

TEST(MetronomeBeat, TempoIsClampedAndRestartsTheBeat) {
    QlAudMetronome metronome;
    metronome.changeBpm(7);
    EXPECT_EQ(metronome.bpm(), 30);
    metronome.changeBpm(999);
    EXPECT_EQ(metronome.bpm(), 300);

    metronome.changeBpm(60);
    // At 60 beats a minute a beat lasts 44100 samples, so 1000 samples in, the 132-sample click is
    // over and silence follows. The click at the front of the next block can only come from the
    // restart, which happens even though the tempo value stays the same.
    metronome.getSamples(1000);
    metronome.changeBpm(60);  // the next sample starts a beat
    const Samples track = metronome.getSamples(200);
    const Samples click = metronome.clickTone();
    EXPECT_TRUE(std::equal(click.begin(), click.end(), track.begin()));
}

TEST(MetronomeBeat, BlocksContinueTheTrackSeamlessly) {
    // The click of type 2 has 2884 samples at 44100, so the smaller blocks cut it many times and
    // 4096 can hold all of it. At 137 beats a minute the beat is no whole number of samples, so
    // the carried fraction must survive the block borders too.
    for (int block : {1, 50, 131, 500, 4096}) {
        QlAudMetronome whole;
        QlAudMetronome pieces;
        for (QlAudMetronome* m : {&whole, &pieces}) {
            ASSERT_EQ(m->setParams({2, 0, 0}), 0);
            m->changeBpm(137);
        }
        const int total = 44100 * 3;
        const Samples expected = whole.getSamples(total);
        Samples got;
        while (static_cast<int>(got.size()) < total) {
            // The last block is shortened so that both tracks end at the same sample: with 4096 it
            // is 1228 of the 132300.
            const Samples part = pieces.getSamples(std::min(block, total - static_cast<int>(got.size())));
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got, expected) << "blocks of " << block;
    }
}

// The codec functions work on one shared generator that outlives each test. Setup and teardown
// therefore both put back the default click and a tempo of 120, so that no test depends on the one
// before it.
class MetronomeCodec : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(audfile_metronome_setparams(&kDefault), 0);
        // For this codec the position is the tempo: seeking to 120 sets 120 beats a minute. It
        // needs no player object.
        ASSERT_EQ(audfile_metronome_seek(nullptr, 120), 0);
        QlAudMetronome::shared().resetDetector();
        m_player->rate = 44100;
    }
    void TearDown() override {
        audfile_metronome_setparams(&kDefault);
        audfile_metronome_seek(nullptr, 120);
        // The callback's user pointer refers to a counter local to the test, so it must be removed
        // before a later test makes the detector fire. This goes through the class because
        // audfile_metronome_setclickfunc refuses null pointers.
        QlAudMetronome::shared().setClickFunc(nullptr, nullptr);
        audfile_resetcodecs();
    }

    static void countClick(void* user, const AUDFILE_METRONOME_CBPARAMS* params) {
        EXPECT_EQ(params->kind, 1u);
        ++*static_cast<int*>(user);
    }

    static constexpr AUDFILE_METRONOME_PARAMS kDefault{0, 2000, 3};
    std::unique_ptr<AUDFILE_OBJ> m_player = std::make_unique<AUDFILE_OBJ>();
};

TEST_F(MetronomeCodec, RecordOperations) {
    // The reserved name is matched as a prefix: text after it is allowed, a name one letter short
    // is not.
    EXPECT_TRUE(audfile_metronome_canopen("_QL_FILENAME_.metronome"));
    EXPECT_TRUE(audfile_metronome_canopen("_QL_FILENAME_.metronome.wav"));
    EXPECT_FALSE(audfile_metronome_canopen("_QL_FILENAME_.metronom"));
    EXPECT_FALSE(audfile_metronome_canopen("song.wav"));
    EXPECT_FALSE(audfile_metronome_canopen(nullptr));

    EXPECT_EQ(audfile_metronome_open(nullptr, AUDFILE_METRONOME_NAME), -6);
    EXPECT_EQ(audfile_metronome_open(m_player.get(), nullptr), -6);
    EXPECT_EQ(audfile_metronome_open(m_player.get(), "song.wav"), -6);
    ASSERT_EQ(audfile_metronome_open(m_player.get(), AUDFILE_METRONOME_NAME), 0);
    // The file length is the highest tempo, 300, since positions are tempos.
    EXPECT_EQ(m_player->file_len, 300);
    EXPECT_EQ(QlAudMetronome::shared().clickTone().size(), 132u);

    unsigned char frames[8] = {};
    // Only whole 4-byte frames are delivered, so a request for 6 bytes gives 4.
    EXPECT_EQ(audfile_metronome_getpcmdata(m_player.get(), frames, 6), 4);
    EXPECT_EQ(audfile_metronome_getpcmdata(m_player.get(), nullptr, 6), -6);

    int64_t position = 0;
    ASSERT_EQ(audfile_metronome_seek(m_player.get(), 90), 0);
    ASSERT_EQ(audfile_metronome_getposition(m_player.get(), &position), 0);
    EXPECT_EQ(position, 90);
    EXPECT_EQ(audfile_metronome_getposition(m_player.get(), nullptr), -6);
    // A position that does not fit 32 bits is refused, as is a negative one. A small valid
    // position such as 5 is accepted and raised to the lowest tempo, 30.
    EXPECT_EQ(audfile_metronome_seek(m_player.get(), int64_t{1} << 32), -6);
    EXPECT_EQ(audfile_metronome_seek(m_player.get(), -1), -6);
    EXPECT_EQ(audfile_metronome_seek(m_player.get(), 5), 0);
    ASSERT_EQ(audfile_metronome_getposition(m_player.get(), &position), 0);
    EXPECT_EQ(position, 30);
    EXPECT_EQ(audfile_metronome_close(m_player.get()), 0);

    int clicks = 0;
    EXPECT_EQ(audfile_metronome_setclickfunc(nullptr, &clicks), -6);
    EXPECT_EQ(audfile_metronome_setclickfunc(countClick, nullptr), -6);

    // Opening at 48000 rebuilds the click for that rate.
    m_player->rate = 48000;
    ASSERT_EQ(audfile_metronome_open(m_player.get(), AUDFILE_METRONOME_NAME), 0);
    EXPECT_EQ(QlAudMetronome::shared().clickTone().size(), 144u);
}

TEST_F(MetronomeCodec, FramesCarryTheSameSampleOnBothChannels) {
    ASSERT_EQ(audfile_metronome_open(m_player.get(), AUDFILE_METRONOME_NAME), 0);
    std::vector<unsigned char> pcm(4 * 300);
    ASSERT_EQ(audfile_metronome_getpcmdata(m_player.get(), pcm.data(), static_cast<unsigned int>(pcm.size())),
              1200);
    // A new generator has the same defaults that SetUp gives the shared one, so both make the same
    // track. The 300 frames cover the 132-sample click and part of the silence after it.
    QlAudMetronome reference;
    const Samples expected = reference.getSamples(300);
    for (size_t i = 0; i < 300; ++i) {
        int16_t left = 0;
        int16_t right = 0;
        std::memcpy(&left, pcm.data() + 4 * i, 2);
        std::memcpy(&right, pcm.data() + 4 * i + 2, 2);
        ASSERT_EQ(left, expected[i]) << i;
        ASSERT_EQ(right, expected[i]) << i;
    }
}

TEST_F(MetronomeCodec, DetectorFiresAfterThreeSilentFrames) {
    struct Case {
        const char* name;
        std::vector<int16_t> left;
        int clicks;
    };
    // After a reset the detector counts as silent, so a sound in the very first frame fires. Each
    // sound restarts the count of silent frames: in {5, 0, 0, 7, 0, 0, 9} the two pairs of zeros
    // do not add up, and only the first 5 is reported. Single zeros inside a tone, where its sine
    // crosses zero, therefore do not split one click into several.
    const Case cases[] = {
        {"FirstSoundAtStart", {5, 5, 0, 5}, 1},
        {"AfterThreeSilent", {5, 0, 0, 0, 7}, 2},
        {"TwoSilentAreNotEnough", {5, 0, 0, 7, 0, 0, 9}, 1},
        {"LongSilenceCountsOnce", {0, 0, 0, 0, 0, 0, 3, 3}, 1},
        {"Nothing", {0, 0, 0, 0}, 0},
    };
    int clicks = 0;
    ASSERT_EQ(audfile_metronome_setclickfunc(countClick, &clicks), 0);
    for (const Case& c : cases) {
        QlAudMetronome::shared().resetDetector();
        clicks = 0;
        std::vector<unsigned char> block;
        for (int16_t left : c.left) {
            unsigned char frame[4] = {};
            std::memcpy(frame, &left, 2);
            // This makes every right sample nonzero. A detector that looked at it would find no
            // silence and would fire even in the "Nothing" case.
            frame[2] = 0x11;  // the right channel does not count
            block.insert(block.end(), frame, frame + 4);
        }
        // Byte by frame, so the state carries from call to call.
        for (size_t i = 0; i < block.size(); i += 4) {
            audfile_metronome_hook_getpcmdata(m_player.get(), block.data() + i, 4);
        }
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

TEST_F(MetronomeCodec, PlayerReportsOneClickPerBeat) {
    ASSERT_EQ(audfile_register_engine_codecs(nullptr), 0);
    int clicks = 0;
    ASSERT_EQ(audfile_metronome_setclickfunc(countClick, &clicks), 0);
    for (uint32_t type : {0u, 1u, 2u}) {
        for (uint32_t rate : {44100u, 48000u}) {
            const AUDFILE_METRONOME_PARAMS params{type, 2000, 3};
            ASSERT_EQ(audfile_metronome_setparams(&params), 0);
            // Without this the first click of a pass would depend on how much silence the previous
            // pass ended with.
            QlAudMetronome::shared().resetDetector();
            clicks = 0;
            m_player->rate = rate;
            ASSERT_EQ(audfile_open(m_player.get(), AUDFILE_METRONOME_NAME), 0);
            ASSERT_EQ(audfile_seek(m_player.get(), 240), 0);  // four beats a second
            std::vector<unsigned char> block(4 * 256);
            // Two seconds at 240 beats a minute hold 8 beats. At 44100 the loop reads 344 blocks,
            // 88064 frames, and the ninth beat would start at 88200; at 48000 it reads exactly
            // 96000 frames, where the ninth would start.
            for (uint32_t frames = 0; frames + 256 <= rate * 2; frames += 256) {
                unsigned int free = 0;
                ASSERT_EQ(audfile_calcfreesize(m_player.get(), &free), 0);
                // A read takes 1024 bytes, so refilling waits until there is room for at least 64
                // reads.
                if (free >= 65536) {
                    ASSERT_EQ(audfile_fillpcmdata(m_player.get(), free), 0);
                }
                ASSERT_EQ(audfile_getpcmdata(m_player.get(), block.data(), 4 * 256), 0);
            }
            EXPECT_EQ(clicks, 8) << "type " << type << " at " << rate;
            ASSERT_EQ(audfile_close(m_player.get()), 0);
        }
    }
}

// Parameters, tempo and rate change on other threads while samples are made. Every sample made must
// belong to one of the clicks those settings give (a click read while being rebuilt would not), and the
// generator must end in a consistent state. A thread sanitizer build also checks the locking itself.
TEST(MetronomeThreads, ChangesWhileGeneratingNeverTearAClick) {
    const AUDFILE_METRONOME_PARAMS settings[] = {{0, 2000, 3}, {0, 800, 40}, {1, 0, 0}, {2, 0, 0}};
    // Collects sample values, not sequences, because the generator thread cannot know which
    // settings were in force for a block. The 0 stands for the silence between clicks. The set is
    // complete before the thread starts and is only read afterwards, so it needs no lock.
    std::set<int16_t> allowed{0};
    for (const auto& params : settings) {
        for (uint32_t rate : {44100u, 48000u}) {
            Samples click;
            ASSERT_EQ(QlAudMetronome::buildClick(params, rate, click), 0);
            allowed.insert(click.begin(), click.end());
        }
    }

    QlAudMetronome metronome;
    std::atomic<bool> done{false};
    // The thread only counts strays; the check follows after the join, when the count is final.
    std::atomic<int> stray{0};
    std::atomic<int> blocks{0};
    std::thread generator([&] {
        int16_t block[256];
        while (!done.load()) {
            blocks.fetch_add(1);
            const int got = metronome.getSamples(block, 256);
            for (int i = 0; i < got; ++i) {
                if (allowed.count(block[i]) == 0) {
                    stray.fetch_add(1);
                }
            }
        }
    });
    // Both sides keep going until they have overlapped for a good while, however the threads are scheduled.
    for (int round = 0; round < 2000 || (blocks.load() < 2000 && round < 2000000); ++round) {
        metronome.setParams(settings[round % 4]);
        metronome.changeBpm(30 + round % 270);
        // The rate changes every third round while the settings repeat every fourth, so over
        // twelve rounds each of the four settings meets both rates. The allowed set covers these
        // eight pairs.
        if (round % 3 == 0) {
            metronome.initParams(round % 2 == 0 ? 44100 : 48000);
        }
    }
    // The flag must be set before the join, or the generator would never leave its loop.
    done.store(true);
    generator.join();
    EXPECT_EQ(stray.load(), 0);

    metronome.setParams({0, 2000, 3});
    metronome.initParams(44100);
    // The threads leave the generator somewhere inside a beat. Setting the tempo starts a new one,
    // which is why the first click is expected at 0.
    metronome.changeBpm(120);
    const Samples track = metronome.getSamples(22050 * 3);
    EXPECT_EQ(clickStarts(track, metronome.clickTone()), (std::vector<size_t>{0, 22050, 44100}));
}

}  // namespace
