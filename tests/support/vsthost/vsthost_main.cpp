// veltrano-vsthost: a workstation host of ours for tests and benchmarks. It makes one bridge object (the
// effect, slot 0, or the multi-output instrument, slot 1) as a plug-in bundle would, and calls it with
// blocks of 32-bit or 64-bit samples: paced on the monotonic clock, or one block per "block" line on
// standard input. The effect's inputs carry a tone (amplitude 0.5); output pair 0 can go to a WAV file.
//
//   --prefix P           shared-memory name prefix (none: the production names)
//   --kind effect|instrument
//   --frames F           frames per block (1 to 4096; larger ones are passed on as they are)
//   --rate HZ            the host's rate (48000)
//   --double             64-bit samples
//   --tone HZ            the input tone (1000)
//   --blocks N           paced blocks, then the object is closed (0: until SIGTERM)
//   --pace-us US         the block period (frames / rate when not given)
//   --step               one block per "block" line on standard input; "close" or the end closes
//   --wav PATH           output pair 0 of every block, 32-bit float stereo
//
// Prints "ready duplicate D", in step mode "block N misses M posted P silent S" per block, then
// "done blocks N posted P silent S" and "closed" once the object is destroyed.

#include <QlVstBridge.h>
#include <QlVstBridgeMultiout.h>

#include <smem.h>

#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void onTerm(int) {
    g_stop.store(true);
}

struct Options {
    std::string prefix;
    bool is_instrument = false;
    int32_t frames = 480;
    double rate = 48000.0;
    bool is_double = false;
    double tone_hz = 1000.0;
    uint64_t blocks = 0;
    int64_t pace_us = -1;
    bool step = false;
    std::string wav;
};

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--double") {
            o->is_double = true;
            continue;
        }
        if (arg == "--step") {
            o->step = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--prefix") {
            o->prefix = value;
        } else if (arg == "--kind") {
            if (value != "effect" && value != "instrument") {
                return false;
            }
            o->is_instrument = value == "instrument";
        } else if (arg == "--frames") {
            o->frames = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
        } else if (arg == "--rate") {
            o->rate = std::strtod(value.c_str(), nullptr);
        } else if (arg == "--tone") {
            o->tone_hz = std::strtod(value.c_str(), nullptr);
        } else if (arg == "--blocks") {
            o->blocks = std::strtoull(value.c_str(), nullptr, 10);
        } else if (arg == "--pace-us") {
            o->pace_us = std::strtoll(value.c_str(), nullptr, 10);
        } else if (arg == "--wav") {
            o->wav = value;
        } else {
            return false;
        }
    }
    return o->frames >= 1 && o->rate > 0.0;
}

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void sleepUntil(int64_t deadline_ns) {
    timespec at{static_cast<time_t>(deadline_ns / 1000000000), static_cast<long>(deadline_ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR && !g_stop.load()) {
    }
}

/** The host side of one object: channel buffers of one sample type, the tone, the recording. */
template <typename Sample>
class Host final {
public:
    Host(QlVstBridgeBase* bridge, QlVstBridge* effect, QlVstBridgeMultiout* instrument, const Options& o)
        : m_effect(effect),
          m_instrument(instrument),
          m_options(o),
          m_frames(static_cast<uint32_t>(o.frames)),
          m_in(2, std::vector<Sample>(m_frames)),
          m_out(bridge->outputCount(), std::vector<Sample>(m_frames)) {
        for (auto& c : m_in) {
            m_in_table.push_back(c.data());
        }
        for (auto& c : m_out) {
            m_out_table.push_back(c.data());
        }
        m_interleaved.resize(size_t{m_frames} * 2);
        if (!o.wav.empty()) {
            SF_INFO info{};
            info.samplerate = static_cast<int>(o.rate);
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            m_wav = sf_open(o.wav.c_str(), SFM_WRITE, &info);
        }
    }
    ~Host() {
        if (m_wav != nullptr) {
            sf_close(m_wav);
        }
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    Host(Host&&) = delete;
    Host& operator=(Host&&) = delete;

    bool wavFailed() const { return !m_options.wav.empty() && m_wav == nullptr; }

    void block() {
        for (uint32_t i = 0; i < m_frames; ++i) {
            const double value = 0.5 * std::sin(m_phase);
            m_phase += 2.0 * M_PI * m_options.tone_hz / m_options.rate;
            if (m_phase > 2.0 * M_PI) {
                m_phase -= 2.0 * M_PI;
            }
            m_in[0][i] = static_cast<Sample>(value);
            m_in[1][i] = static_cast<Sample>(value);
        }
        const auto frames = static_cast<int32_t>(m_frames);
        if (m_effect != nullptr) {
            m_effect->process(m_in_table.data(), 2, m_out_table.data(),
                              static_cast<uint32_t>(m_out_table.size()), frames);
        } else {
            m_instrument->process(m_out_table.data(), static_cast<uint32_t>(m_out_table.size()), frames);
        }
        if (m_wav != nullptr) {
            for (uint32_t i = 0; i < m_frames; ++i) {
                m_interleaved[2 * i] = static_cast<float>(m_out[0][i]);
                m_interleaved[2 * i + 1] = static_cast<float>(m_out[1][i]);
            }
            sf_writef_float(m_wav, m_interleaved.data(), m_frames);
        }
    }

private:
    QlVstBridge* m_effect;
    QlVstBridgeMultiout* m_instrument;
    const Options& m_options;
    uint32_t m_frames;
    std::vector<std::vector<Sample>> m_in;
    std::vector<std::vector<Sample>> m_out;
    std::vector<const Sample*> m_in_table;
    std::vector<Sample*> m_out_table;
    std::vector<float> m_interleaved;
    SNDFILE* m_wav = nullptr;
    double m_phase = 0.0;
};

template <typename Sample>
int run(const Options& o) {
    std::unique_ptr<QlVstBridge> effect;
    std::unique_ptr<QlVstBridgeMultiout> instrument;
    QlVstBridgeBase* bridge = nullptr;
    if (o.is_instrument) {
        instrument.reset(createMultioutInstance(nullptr));
        bridge = instrument.get();
    } else {
        effect.reset(createEffectInstance(nullptr));
        bridge = effect.get();
    }
    bridge->setSampleRate(o.rate);
    bridge->startProcess();
    uint64_t blocks = 0;
    {
        Host<Sample> host(bridge, effect.get(), instrument.get(), o);
        if (host.wavFailed()) {
            std::fprintf(stderr, "veltrano-vsthost: cannot write %s\n", o.wav.c_str());
            return 1;
        }
        std::printf("ready duplicate %d\n", bridge->isDuplicate() ? 1 : 0);
        std::fflush(stdout);
        if (o.step) {
            for (std::string line; !g_stop.load() && std::getline(std::cin, line);) {
                if (line == "close") {
                    break;
                }
                if (line != "block") {
                    continue;
                }
                host.block();
                ++blocks;
                std::printf("block %llu misses %u posted %llu silent %llu\n",
                            static_cast<unsigned long long>(blocks), bridge->waitMisses(),
                            static_cast<unsigned long long>(bridge->postedBlocks()),
                            static_cast<unsigned long long>(bridge->silentBlocks()));
                std::fflush(stdout);
            }
        } else {
            const int64_t pace_ns = o.pace_us >= 0
                                        ? o.pace_us * 1000
                                        : static_cast<int64_t>(static_cast<double>(o.frames) * 1e9 / o.rate);
            const int64_t start = nowNs();
            while (!g_stop.load() && (o.blocks == 0 || blocks < o.blocks)) {
                host.block();
                ++blocks;
                sleepUntil(start + static_cast<int64_t>(blocks) * pace_ns);
            }
        }
    }
    std::printf("done blocks %llu posted %llu silent %llu\n", static_cast<unsigned long long>(blocks),
                static_cast<unsigned long long>(bridge->postedBlocks()),
                static_cast<unsigned long long>(bridge->silentBlocks()));
    std::fflush(stdout);
    effect.reset();
    instrument.reset();
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr, "veltrano-vsthost: bad arguments (see the top of vsthost_main.cpp)\n");
        return 2;
    }
    if (!options.prefix.empty() && smem_SetNamePrefix(options.prefix.c_str()) != 0) {
        std::fprintf(stderr, "veltrano-vsthost: the prefix is longer than 64 characters\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return options.is_double ? run<double>(options) : run<float>(options);
}
