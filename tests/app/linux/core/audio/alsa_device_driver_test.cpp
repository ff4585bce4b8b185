// The ALSA driver on test configurations (ALSA_CONFIG_PATH): `file` PCMs over `null`, which are not
// paced, and the `jack` PCM over a jackd dummy server, which is paced and takes only the server's rate
// and float samples. The engine is replaced by a port that loops the input back to the main mix.

#include <AlsaDeviceBackend.h>
#include <QLAppDrvDevice.h>

#include "DriverPanelChecks.h"
#include "DriverTestEngine.h"
#include "LoopEnginePort.h"

#include <BridgePeer.h>
#include <JackServer.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioDevice::AlsaDeviceBackend;
using VELTRANO::AudioDevice::DeviceInfo;
using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;
using VELTRANO::TestDrivers::DriverTestEngine;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestLoopback::waitUntil;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr uint32_t kRate = 48000;

/** Five seconds of a 1 kHz sine at 0.5 as interleaved stereo raw samples: float, or 16-bit integers. */
void writeTone(const std::string& path, bool as_s16) {
    std::ofstream tone(path, std::ios::binary);
    for (uint32_t i = 0; i < kRate * 5; ++i) {
        const double value = 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / kRate);
        for (int side = 0; side < 2; ++side) {
            if (as_s16) {
                const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
                tone.write(reinterpret_cast<const char*>(&sample), sizeof(sample));
            } else {
                const auto sample = static_cast<float>(value);
                tone.write(reinterpret_cast<const char*>(&sample), sizeof(sample));
            }
        }
    }
}

/** A `file` PCM over `null`: `infile` feeds its capture, its playback goes to `outfile`. */
std::string filePcm(const std::string& name, const std::string& outfile, const std::string& infile,
                    bool hinted) {
    std::string text = "pcm." + name + " {\n  type file\n  slave.pcm \"vt_null\"\n  file \"" + outfile +
                       "\"\n  format \"raw\"\n";
    if (!infile.empty()) {
        text += "  infile \"" + infile + "\"\n";
    }
    if (hinted) {
        text += "  hint { show on description \"" + name + "\" }\n";
    }
    return text + "}\n";
}

/**
 * One configuration for the whole run (alsa-lib reads it once per process). The tone PCMs take every
 * sample format, float first; the integer PCMs put `linear` with 16-bit samples in front of their files,
 * so they offer integer formats only: the path then runs 32-bit integers and the files hold 16 bits.
 */
class AlsaConfig {
public:
    AlsaConfig() {
        const std::string in = folder.file("tone_in.raw");
        const std::string in16 = folder.file("tone16_in.raw");
        output = folder.file("tone_out.raw");
        output16 = folder.file("tone16_out.raw");
        writeTone(in, false);
        writeTone(in16, true);
        std::ofstream conf(folder.file("asound.conf"));
        conf << filePcm("vt_tone_in", "/dev/null", in, true) << filePcm("vt_tone_out", output, "", true)
             << filePcm("vt_file16_in", "/dev/null", in16, false)
             << filePcm("vt_file16_out", output16, "", false)
             << "pcm.vt_int_in {\n  type linear\n  slave { pcm \"vt_file16_in\" format S16_LE }\n"
             << "  hint { show on description \"integers in\" }\n}\n"
             << "pcm.vt_int_out {\n  type linear\n  slave { pcm \"vt_file16_out\" format S16_LE }\n"
             << "  hint { show on description \"integers out\" }\n}\n"
             << "pcm.vt_null {\n  type null\n}\n"
             << "pcm.vt_jack {\n  type jack\n  playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
             << "  capture_ports { 0 system:capture_1 1 system:capture_2 }\n"
             << "  hint { show on description \"JACK\" }\n}\n";
        conf.close();
        setenv("ALSA_CONFIG_PATH", folder.file("asound.conf").c_str(), 1);
    }
    veltrano_test::TempFolder folder{"alsaconf"};
    std::string output;
    std::string output16;
};

AlsaConfig& config() {
    static AlsaConfig instance;
    return instance;
}

/** The first two seconds of a raw interleaved stereo output file, as floats. */
std::vector<float> readOutput(const std::string& path, bool as_s16) {
    std::ifstream file(path, std::ios::binary);
    std::vector<float> samples(size_t{kRate} * 2 * 2);
    if (as_s16) {
        std::vector<int16_t> raw(samples.size());
        file.read(reinterpret_cast<char*>(raw.data()),
                  static_cast<std::streamsize>(raw.size() * sizeof(int16_t)));
        std::transform(raw.begin(), raw.end(), samples.begin(),
                       [](int16_t value) { return static_cast<float>(value) / 32768.0f; });
    } else {
        file.read(reinterpret_cast<char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    return samples;
}

/**
 * A period whose cycle did not answer in time is silence (file PCMs are not paced, so on a loaded machine
 * many are); a period that carries sound must be the sine at its level (0.35 RMS), never louder.
 */
void expectToneInSomePeriods(const std::vector<float>& samples, size_t window) {
    ASSERT_GT(window, 0u);
    size_t with_tone = 0;
    double loudest = 0;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) {
            sum += double{samples[i]} * samples[i];
        }
        const double level = std::sqrt(sum / static_cast<double>(window));
        loudest = std::max(loudest, level);
        with_tone += level > 0.3 ? 1 : 0;
    }
    EXPECT_GE(with_tone, 1u) << "period " << window / 2 << ", loudest period " << loudest;
    EXPECT_LT(loudest, 0.4);
}

int indexOf(const QLWidgetBinder& list, const std::string& name) {
    return VELTRANO::TestDrivers::rowOf(list, name);
}

class AlsaDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        config();
        m_prefix = useUniqueNamePrefix();
        const SMEM_IO_ENGINE_PORT port = VELTRANO::TestDrivers::loopEnginePort();
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
        driver = std::make_unique<QLAppDrvDevice>(22, "ALSA", backend);
        driver->setRetryDelay(std::chrono::milliseconds(10));
        driver->SetContext(engine.app(), engine.ctx());
    }
    void TearDown() override {
        if (driver) {
            driver->Stop();
            driver->Finalize();
            driver.reset();
        }
        m_server.stop();
        smem_io_SetEnginePort(nullptr);
        removeNamesWithPrefix(m_prefix);
    }
    QLWidgetBinder& w(int id) { return *driver->Target(id); }
    void choose(const std::string& input, const std::string& output) {
        driver->Initialize();
        driver->Detect();
        const int in = indexOf(w(3), input);
        const int out = indexOf(w(4), output);
        ASSERT_GE(in, 0) << input;
        ASSERT_GE(out, 0) << output;
        w(3).DoIt(in);
        w(4).DoIt(out);
    }

    std::string m_prefix;
    JackServer m_server;
    AlsaDeviceBackend backend;
    std::unique_ptr<QLAppDrvDevice> driver;
    DriverTestEngine engine;
};

TEST_F(AlsaDriverTest, HintedPcmsThatOpenAreDevices) {
    std::vector<DeviceInfo> devices;
    ASSERT_TRUE(backend.listDevices(devices));
    bool has_in = false;
    bool has_out = false;
    for (const DeviceInfo& device : devices) {
        EXPECT_NE(device.name, "vt_null");
        EXPECT_LE(device.input_channels, 64u);
        EXPECT_LE(device.output_channels, 64u);
        has_in = has_in || (device.name == "vt_tone_in" && device.input_channels >= 2);
        has_out = has_out || (device.name == "vt_tone_out" && device.output_channels >= 2);
    }
    EXPECT_TRUE(has_in);
    EXPECT_TRUE(has_out);
}

struct ToneCase {
    const char* name;
    const char* input;
    const char* output;
    bool files_hold_s16;
    VELTRANO::Alsa::SampleFormat format;  // what the path chose from what the PCMs offer
};

void PrintTo(const ToneCase& tone, std::ostream* out) {
    *out << tone.input << " to " << tone.output;
}

class AlsaToneTest : public AlsaDriverTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(AlsaToneTest, ToneFromTheInputFileComesBackIntoTheOutputFile) {
    const ToneCase& tone = GetParam();
    const std::string output = tone.files_hold_s16 ? config().output16 : config().output;
    std::filesystem::remove(output);
    const uint64_t captures_before = VELTRANO::TestDrivers::loopEngineState().captures.load();
    choose(tone.input, tone.output);
    driver->select_sample_rate(48000, 48000);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    EXPECT_EQ(engine.engine.messageId(), 0);
    EXPECT_EQ(backend.path().captureFormat(), tone.format);
    EXPECT_EQ(backend.path().playbackFormat(), tone.format);
    EXPECT_FALSE(backend.path().isLinked());  // two PCMs: each runs alone
    // Neither file PCM is paced: two seconds of audio pass as fast as the cycles run.
    const uintmax_t two_seconds = uintmax_t{kRate} * 2 * 2 * (tone.files_hold_s16 ? 2 : 4);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::error_code ignored;
            return std::filesystem::file_size(output, ignored) >= two_seconds &&
                   VELTRANO::TestDrivers::loopEngineState().captures.load() > captures_before + 100;
        },
        kDeadline));
    const size_t window = size_t{backend.path().period()} * 2;  // one period, interleaved stereo
    driver->Stop();
    expectToneInSomePeriods(readOutput(output, tone.files_hold_s16), window);
}

INSTANTIATE_TEST_SUITE_P(Formats, AlsaToneTest,
                         ::testing::Values(ToneCase{"Float", "vt_tone_in", "vt_tone_out", false,
                                                    VELTRANO::Alsa::SampleFormat::float32},
                                           ToneCase{"IntegersOnly", "vt_int_in", "vt_int_out", true,
                                                    VELTRANO::Alsa::SampleFormat::s32}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class AlsaJackTest : public AlsaDriverTest {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
        if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_jack.so")) {
            GTEST_SKIP() << "the jack PCM is not installed (scripts/setup installs libasound2-plugins)";
        }
        AlsaDriverTest::SetUp();
    }
    void startServer(uint32_t rate) {
        std::string error;
        ASSERT_TRUE(m_server.start(rate, 256, &error)) << error;
    }
};

TEST_F(AlsaJackTest, OnlyTheServersRateAndFloatSamplesRun) {
    startServer(48000);
    choose("vt_jack", "vt_jack");
    driver->select_sample_rate(44100, 44100);
    ASSERT_TRUE(driver->Start()) << backend.lastError();  // 44100 refused, then 48000
    EXPECT_EQ(w(5).Value(), 1);
    EXPECT_EQ(engine.engine.messageId(), 0);
    EXPECT_EQ(backend.path().captureFormat(), VELTRANO::Alsa::SampleFormat::float32);
    EXPECT_EQ(backend.path().playbackFormat(), VELTRANO::Alsa::SampleFormat::float32);
    const uint64_t before = backend.path().periods();
    EXPECT_TRUE(waitUntil([&] { return backend.path().periods() > before + 20; }, kDeadline));
    driver->Stop();
}

TEST_F(AlsaJackTest, ServerAt96000IsAnUnsupportedFormat) {
    startServer(96000);
    choose("vt_jack", "vt_jack");
    EXPECT_FALSE(driver->Start());
    EXPECT_EQ(engine.engine.messageId(), 21);
}

TEST_F(AlsaDriverTest, MissingPcmIsADeviceThatIsGone) {
    choose("vt_tone_in", "vt_tone_out");
    VELTRANO::AudioDevice::StartRequest request = driver->lastRequest();
    request.input_uid = "vt_no_such_pcm";
    request.output_uid = "vt_tone_out";
    request.rate = 48000;
    request.input_map = {0, 1};
    request.output_map = {0, 1};
    EXPECT_EQ(backend.start(engine.ctx(), request, nullptr),
              VELTRANO::AudioDevice::StartStatus::deviceMissing);
}

}  // namespace
