// The driver stand-in against a recording fake of the engine calls: format order, per-cycle call order,
// data paths, pacing against the monotonic clock, parameter checks and the delay readers.

#include <platform_audio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Checks the condition about once a millisecond and returns true as soon as it holds. When the
// deadline has passed it is evaluated one last time, so a change that came in just before counts,
// and even a zero deadline gives it a chance. The condition runs on the test's thread, so what it
// reads while the driver runs must be atomic or locked.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() >= until) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Records every call the driver makes into one engine, in order. */
struct FakeEngine {
    // Guards calls, last_capture, last_frames and render_calls while cycles run. The format fields
    // are written without it, and the tests read them after the driver has stopped.
    std::mutex mutex;
    std::vector<std::string> calls;
    RTP_SES_DEV_AUDIO_FORMAT capture_fmt{};
    RTP_SES_DEV_AUDIO_FORMAT render_fmt{};
    RTP_AUD_FMT record_fmt{};
    std::vector<double> last_capture;
    uint32_t last_frames = 0;
    uint32_t render_calls = 0;
    // Atomic so that a waiting test can poll it without the mutex. It goes up after the block is
    // stored, so a count of 5 means that five blocks have been recorded.
    std::atomic<uint32_t> captures{0};

    // The engine pointer is the one port() puts first in the struct, so each static callback finds
    // its own fake and two streams keep separate records.
    static FakeEngine& of(void* engine) { return *static_cast<FakeEngine*>(engine); }
    // Takes the mutex itself, and std::mutex is not recursive. That is why capture() and render(),
    // which already hold it, append to calls directly.
    void note(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    static uint32_t setCapture(void* engine, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
        of(engine).capture_fmt = fmt;
        of(engine).note("capture_format");
        return 0;
    }
    static uint32_t setRender(void* engine, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
        of(engine).render_fmt = fmt;
        of(engine).note("render_format");
        return 0;
    }
    static uint32_t setPeriod(void* engine, uint32_t frames) {
        of(engine).note("period " + std::to_string(frames));
        return 0;
    }
    static uint32_t setRecord(void* engine, const RTP_AUD_FMT* fmt) {
        of(engine).record_fmt = *fmt;
        of(engine).note("record_format");
        return 0;
    }
    static uint32_t capture(void* engine, const unsigned char* pcm, uint32_t frames) {
        FakeEngine& self = of(engine);
        {
            std::lock_guard<std::mutex> lock(self.mutex);
            const auto* samples = reinterpret_cast<const double*>(pcm);
            // Two interleaved doubles per frame, so 128 frames give 256 samples. Only the latest
            // block is kept, with frames widened before the multiplication.
            self.last_capture.assign(samples, samples + size_t{frames} * 2);
            self.last_frames = frames;
            self.calls.push_back("capture");
        }
        self.captures.fetch_add(1);
        return 0;
    }
    // Main output: left = render call count, right = -frame index / 1000; record: frame index.
    static uint32_t render(void* engine, RTP_SES_DEV_RENDER_BUF* buf) {
        FakeEngine& self = of(engine);
        std::lock_guard<std::mutex> lock(self.mutex);
        // Counted before the block is filled, so the first block carries 1.0 and no rendered block
        // can pass for silence on the left channel.
        ++self.render_calls;
        auto* main = reinterpret_cast<double*>(buf->main);
        for (uint32_t f = 0; f < buf->frames; ++f) {
            main[2 * f] = self.render_calls;
            main[2 * f + 1] = -static_cast<double>(f) / 1000.0;
        }
        // The record buffer is optional. The call is logged under a different name with and
        // without it, which lets a test check that only the stream with a hand-over gets one.
        if (buf->record != nullptr) {
            auto* record = reinterpret_cast<int16_t*>(buf->record);
            for (uint32_t f = 0; f < buf->frames; ++f) {
                record[2 * f] = static_cast<int16_t>(f);
                record[2 * f + 1] = static_cast<int16_t>(-static_cast<int>(f));
            }
            // Reports how many frames were put into the record buffer; the test compares the size
            // of the later hand-over with this block length.
            buf->record_frames = buf->frames;
        }
        self.calls.push_back(buf->record != nullptr ? "render+record" : "render");
        return 0;
    }

    // The values follow the member order of the port struct, with the period setter after the
    // hand-over. The port keeps a plain pointer to this object, so the fake must outlive the
    // driver that uses it.
    PLATFORM_AUDIO_ENGINE_PORT port(int (*hand_over)(const void*, uint32_t)) {
        return {this, setCapture, setRender, setRecord, capture, render, hand_over, setPeriod};
    }
    // Returns a copy made under the lock, so the caller can walk the list without holding it.
    std::vector<std::string> callList() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// The recording hand-over has no user pointer, as the recorder's own has none.
std::mutex g_record_mutex;
// Shared by the whole test program and guarded by g_record_mutex. The sizes pile up until a test
// clears them; the last block is replaced at each hand-over.
std::vector<uint32_t> g_record_sizes;
std::vector<int16_t> g_last_record;
int recordHandOver(const void* data, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(g_record_mutex);
    g_record_sizes.push_back(bytes);
    const auto* samples = static_cast<const int16_t*>(data);
    // Two bytes per sample: 512 bytes become 256 samples, which is 128 stereo frames.
    g_last_record.assign(samples, samples + bytes / 2);
    return 0;
}

/** Writes a ramp so the test can tell blocks apart. */
class CountingSource final : public IPlatformAudioSource {
public:
    // The counter runs on from call to call: frame n holds n / 1e6 on the left and its negative on
    // the right. With 128-frame blocks the second one starts at 0.000128, so a skipped or repeated
    // block shows in the values.
    void read(double* interleaved, uint32_t frames) override {
        for (uint32_t f = 0; f < frames; ++f) {
            interleaved[2 * f] = static_cast<double>(m_next) / 1e6;
            interleaved[2 * f + 1] = -static_cast<double>(m_next) / 1e6;
            ++m_next;
        }
    }
    uint64_t m_next = 0;
};

// Appends every block it is given without a limit, which suits short runs. The lock lets samples()
// take a copy while blocks may still arrive.
class KeepingSink final : public IPlatformAudioSink {
public:
    void write(const double* interleaved, uint32_t frames) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.insert(m_samples.end(), interleaved, interleaved + size_t{frames} * 2);
    }
    std::vector<double> samples() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_samples;
};

// The streams are opposites: the first has a source but no hand-over or sink, the second a
// hand-over and perhaps a sink but no source. One run thus covers each optional part both present
// and absent. The source and sink are passed as plain pointers and must live until the driver is
// stopped.
PLATFORM_AUDIO_PRM twoStreams(FakeEngine& a, FakeEngine& b, IPlatformAudioSource* source,
                              IPlatformAudioSink* sink) {
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.rate_hz = 48000;
    prm.frames = 128;
    prm.stream_count = 2;
    prm.streams[0] = {a.port(nullptr), source, nullptr};
    prm.streams[1] = {b.port(recordHandOver), nullptr, sink};
    return prm;
}

TEST(PlatformAudioDriver, SetsFormatsFirstThenCapturesRendersAndHandsOverEachCycle) {
    FakeEngine a;
    FakeEngine b;
    CountingSource source;
    KeepingSink sink;
    {
        // Sizes left by an earlier run would break the comparison with the number of render calls
        // below.
        std::lock_guard<std::mutex> lock(g_record_mutex);
        g_record_sizes.clear();
    }
    PLATFORM_AUDIO_DRIVER* driver = nullptr;
    ASSERT_EQ(platform_audio_Start(twoStreams(a, b, &source, &sink), &driver), PLATFORM_AUDIO_OK);
    EXPECT_TRUE(waitUntil([&] { return b.captures.load() >= 5; }, std::chrono::seconds(10)));
    // From here on the fakes' fields are read without their mutex, which relies on no callback
    // running once Stop has returned.
    platform_audio_Stop(driver);

    for (FakeEngine* engine : {&a, &b}) {
        const std::vector<std::string> calls = engine->callList();
        // Four set-up calls and at least five capture and render pairs, so 14 entries or more.
        ASSERT_GE(calls.size(), 4u + 2 * 5);
        EXPECT_EQ(calls[0], "period 128");
        EXPECT_EQ(calls[1], "capture_format");
        EXPECT_EQ(calls[2], "render_format");
        EXPECT_EQ(calls[3], "record_format");
        const std::string render = engine == &b ? "render+record" : "render";
        for (size_t i = 4; i + 1 < calls.size(); i += 2) {
            EXPECT_EQ(calls[i], "capture") << "call " << i;
            EXPECT_EQ(calls[i + 1], render) << "call " << i + 1;
        }
        EXPECT_EQ(engine->capture_fmt.rate, 48000u);
        EXPECT_EQ(engine->capture_fmt.channels, 2);
        EXPECT_EQ(engine->capture_fmt.type, RTP_SES_DEV_PCM_FLOAT64);
        EXPECT_EQ(engine->render_fmt.rate, 48000u);
        EXPECT_EQ(engine->render_fmt.type, RTP_SES_DEV_PCM_FLOAT64);
        EXPECT_EQ(engine->record_fmt.rate, 48000u);
        EXPECT_EQ(engine->record_fmt.channels, 2);
        EXPECT_EQ(engine->record_fmt.bits, 16);
        EXPECT_EQ(engine->last_frames, 128u);
    }

    // Stream 1's source reached its engine block by block; stream 2 without a source captured silence.
    const uint32_t captures_a = a.captures.load();
    ASSERT_EQ(a.last_capture.size(), 256u);
    // The last block starts at frame (captures - 1) * 128: after 5 captures that is frame 512, or
    // 0.000512. Index 3 is the right sample of the next frame, -0.000513. Both hold only if the
    // source was read once per capture.
    EXPECT_DOUBLE_EQ(a.last_capture[0], static_cast<double>((captures_a - 1) * 128) / 1e6);
    EXPECT_DOUBLE_EQ(a.last_capture[3], -static_cast<double>((captures_a - 1) * 128 + 1) / 1e6);
    for (double sample : b.last_capture) {
        EXPECT_EQ(sample, 0.0);
    }

    // Stream 2's sink got every rendered block in order; its record block went to the hand-over.
    const std::vector<double> kept = sink.samples();
    ASSERT_EQ(kept.size(), size_t{b.render_calls} * 256);
    for (uint32_t block = 0; block < b.render_calls; ++block) {
        // Block 0 comes from render call 1, hence block + 1. Index 255 is the right sample of
        // frame 127, which render() filled with -0.127.
        EXPECT_EQ(kept[size_t{block} * 256], block + 1.0);
        EXPECT_DOUBLE_EQ(kept[size_t{block} * 256 + 255], -127.0 / 1000.0);
    }
    std::lock_guard<std::mutex> lock(g_record_mutex);
    EXPECT_EQ(g_record_sizes.size(), b.render_calls);
    for (uint32_t size : g_record_sizes) {
        EXPECT_EQ(size, 128u * 4);
    }
    ASSERT_EQ(g_last_record.size(), 256u);
    EXPECT_EQ(g_last_record[2 * 100], 100);
    EXPECT_EQ(g_last_record[2 * 100 + 1], -100);
}

TEST(PlatformAudioDriver, NeverRunsAheadOfTheClock) {
    FakeEngine a;
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.rate_hz = 44100;
    prm.frames = 441;  // 10 ms cycles
    prm.stream_count = 1;
    prm.streams[0] = {a.port(nullptr), nullptr, nullptr};
    PLATFORM_AUDIO_DRIVER* driver = nullptr;
    const auto start = Clock::now();
    // The clock was read before the start, so the elapsed time includes the start-up and cannot
    // come out too short for the cycles counted.
    ASSERT_EQ(platform_audio_Start(prm, &driver), PLATFORM_AUDIO_OK);
    ASSERT_TRUE(waitUntil([&] { return a.captures.load() >= 20; }, std::chrono::seconds(20)));
    PLATFORM_AUDIO_STATS stats{};
    ASSERT_EQ(platform_audio_GetStats(driver, &stats), PLATFORM_AUDIO_OK);
    // Read after the statistics: a pause between the two only loosens the upper bound.
    const auto elapsed = Clock::now() - start;
    // The first cycle runs at once; every later one waits for its deadline.
    const auto periods = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
    // After 195 ms there are 19 whole periods, and cycles at 0, 10, ... 190 ms make 20. The
    // allowance of 2 covers the first cycle, which needs no wait, and one to spare.
    EXPECT_LE(stats.cycles, static_cast<uint64_t>(periods) + 2) << "elapsed " << periods * 10 << " ms";
    EXPECT_GE(stats.cycles, 20u);
    EXPECT_EQ(stats.engine_failures, 0u);
    // After a cycle the interval reader reports the period: (44100 / 2 + 441 * 1000) / 44100 = 10 ms.
    EXPECT_EQ(platform_audio_GetInterval(), 10u);
    EXPECT_EQ(platform_audio_GetRenderDelay(), 10u);
    EXPECT_EQ(platform_audio_GetCaptureDelay(), 10u);
    EXPECT_EQ(platform_audio_GetInternalDelay(), 0u);
    const RTP_SES_DEV_DELAYFUNCS funcs = platform_audio_DelayFuncs();
    EXPECT_EQ(funcs.get_interval(), 10u);
    platform_audio_Stop(driver);
    // The reader takes no driver argument, so its value belongs to the process and has to return
    // to zero when the driver stops.
    EXPECT_EQ(platform_audio_GetInterval(), 0u);
}

TEST(PlatformAudioDriver, IntervalIsRoundedToNearestMillisecond) {
    FakeEngine a;
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.rate_hz = 48000;
    prm.frames = 128;  // 2.67 ms
    prm.stream_count = 1;
    prm.streams[0] = {a.port(nullptr), nullptr, nullptr};
    PLATFORM_AUDIO_DRIVER* driver = nullptr;
    ASSERT_EQ(platform_audio_Start(prm, &driver), PLATFORM_AUDIO_OK);
    // The interval is reported after a cycle, so a second capture makes sure that one has been
    // completed.
    ASSERT_TRUE(waitUntil([&] { return a.captures.load() >= 2; }, std::chrono::seconds(10)));
    // (48000 / 2 + 128 * 1000) / 48000 is 3 in whole numbers; without the added half it would be
    // 2.
    EXPECT_EQ(platform_audio_GetInterval(), 3u);
    platform_audio_Stop(driver);
}

// One way to make valid parameters bad. The name also becomes the end of the test's name, so it
// may hold only letters, digits and underscores. GoogleTest finds PrintTo through the argument's
// type and prints the name in place of the raw bytes.
struct BadParamCase {
    const char* name;
    std::function<void(PLATFORM_AUDIO_PRM&)> spoil;
    friend void PrintTo(const BadParamCase& c, std::ostream* os) { *os << c.name; }
};

class PlatformAudioBadParam : public ::testing::TestWithParam<BadParamCase> {};

// The change is applied last, on top of the defaults and one stream. The empty call list proves
// that the parameters are checked before the first engine call, and the driver pointer must stay
// null.
TEST_P(PlatformAudioBadParam, IsRefusedWithoutAnyEngineCall) {
    FakeEngine a;
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.stream_count = 1;
    prm.streams[0] = {a.port(nullptr), nullptr, nullptr};
    GetParam().spoil(prm);
    PLATFORM_AUDIO_DRIVER* driver = nullptr;
    EXPECT_EQ(platform_audio_Start(prm, &driver), PLATFORM_AUDIO_ERR_BADPARAM);
    EXPECT_EQ(driver, nullptr);
    EXPECT_TRUE(a.callList().empty());
}

// The noFormat row shows that the record format setter is required even for a stream without a
// recording hand-over.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformAudioBadParam,
    ::testing::Values(
        BadParamCase{"rate32000", [](PLATFORM_AUDIO_PRM& p) { p.rate_hz = 32000; }},
        BadParamCase{"frames0", [](PLATFORM_AUDIO_PRM& p) { p.frames = 0; }},
        BadParamCase{"frames2049", [](PLATFORM_AUDIO_PRM& p) { p.frames = 2049; }},
        BadParamCase{"noStream", [](PLATFORM_AUDIO_PRM& p) { p.stream_count = 0; }},
        BadParamCase{"threeStreams", [](PLATFORM_AUDIO_PRM& p) { p.stream_count = 3; }},
        BadParamCase{"noRender", [](PLATFORM_AUDIO_PRM& p) { p.streams[0].port.render = nullptr; }},
        BadParamCase{"noFormat",
                     [](PLATFORM_AUDIO_PRM& p) { p.streams[0].port.set_record_format = nullptr; }}),
    [](const ::testing::TestParamInfo<BadParamCase>& test) { return test.param.name; });

TEST(PlatformAudioDriver, NullArgumentsAreHarmless) {
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    EXPECT_EQ(platform_audio_Start(prm, nullptr), PLATFORM_AUDIO_ERR_BADPARAM);
    PLATFORM_AUDIO_STATS stats{};
    EXPECT_EQ(platform_audio_GetStats(nullptr, &stats), PLATFORM_AUDIO_ERR_BADPARAM);
    platform_audio_Stop(nullptr);
    EXPECT_STREQ(platform_audio_ErrorName(PLATFORM_AUDIO_ERR_FORMAT), "PLATFORM_AUDIO_ERR_FORMAT");
    // A number that is no known code still gives a readable string.
    EXPECT_STREQ(platform_audio_ErrorName(7), "unknown");
}

}  // namespace
