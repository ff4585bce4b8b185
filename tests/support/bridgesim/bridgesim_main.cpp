// veltrano-bridgesim: plays the plug-in side of the bridge block from its own process. It opens the
// pair with semaphore count 0, then per block sets the alive flag, writes a tone into slot 0 and the
// header (bytes, rate, latencies), posts once (unless a post is still pending) and watches the cycle
// counter; the main mix (slot 1) of each answered block can go to a WAV file. Prints "ready", one "block <i>
// counter <c>" or "block <i> unanswered" line per block, and "done answered <n> counter <c>".
//
//   --prefix P --tag T --internal --rates R1,R2,... --frames F --bytes B --blocks N --in-ms M --out-ms M
//   --tone HZ --duplicate --wav PATH --answer-ms MS --pace-ms MS --quiet

#include "BridgePeer.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string prefix;
    std::string tag;
    bool internal = false;
    std::vector<uint32_t> rates{48000};
    uint32_t frames = 256;
    int64_t bytes = -1;  // -1: frames * 16
    uint32_t blocks = 10;
    uint32_t in_ms = 0;
    uint32_t out_ms = 0;
    double tone_hz = 1000.0;
    bool duplicate = false;
    std::string wav;
    uint32_t answer_ms = 5000;
    uint32_t pace_ms = 0;
    bool quiet = false;  // no line per block (a reader that stops reading must not stall the blocks)
};

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        auto value = [&]() { return std::string(argv[++i]); };
        auto number = [&]() { return static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)); };
        if (arg == "--internal") {
            o->internal = true;
        } else if (arg == "--quiet") {
            o->quiet = true;
        } else if (arg == "--duplicate") {
            o->duplicate = true;
        } else if (!has_value) {
            return false;
        } else if (arg == "--prefix") {
            o->prefix = value();
        } else if (arg == "--tag") {
            o->tag = value();
        } else if (arg == "--rates") {
            o->rates.clear();
            const std::string list = value();
            size_t start = 0;
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string item =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                o->rates.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (arg == "--frames") {
            o->frames = number();
        } else if (arg == "--bytes") {
            o->bytes = number();
        } else if (arg == "--blocks") {
            o->blocks = number();
        } else if (arg == "--in-ms") {
            o->in_ms = number();
        } else if (arg == "--out-ms") {
            o->out_ms = number();
        } else if (arg == "--tone") {
            o->tone_hz = std::strtod(argv[++i], nullptr);
        } else if (arg == "--wav") {
            o->wav = value();
        } else if (arg == "--answer-ms") {
            o->answer_ms = number();
        } else if (arg == "--pace-ms") {
            o->pace_ms = number();
        } else {
            return false;
        }
    }
    return !o->rates.empty() && o->frames > 0 && o->frames <= SMEM_BRIDGE_SLOT_FRAMES;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr, "veltrano-bridgesim: bad arguments\n");
        return 2;
    }
    if (smem_SetNamePrefix(options.prefix.c_str()) != 0 || smem_SetInstanceTag(options.tag.c_str()) != 0) {
        std::fprintf(stderr, "veltrano-bridgesim: bad prefix or tag\n");
        return 2;
    }
    VELTRANO::TestBridge::BridgePeer peer;
    if (!peer.open(options.internal)) {
        std::fprintf(stderr, "veltrano-bridgesim: cannot open the bridge block\n");
        return 1;
    }
    std::snprintf(peer.header()->mode, sizeof(peer.header()->mode), "%s", "VST mode");
    SNDFILE* wav = nullptr;
    if (!options.wav.empty()) {
        SF_INFO info{};
        info.samplerate = static_cast<int>(options.rates.front());
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        wav = sf_open(options.wav.c_str(), SFM_WRITE, &info);
        if (wav == nullptr) {
            std::fprintf(stderr, "veltrano-bridgesim: cannot write %s\n", options.wav.c_str());
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    uint32_t answered = 0;
    auto next_block = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < options.blocks; ++i) {
        const uint32_t rate = options.rates[i % options.rates.size()];
        peer.header()->alive = 1;
        peer.writeTone(options.tone_hz, rate == 0 ? 48000 : rate, options.frames);
        const uint32_t bytes = options.bytes >= 0 ? static_cast<uint32_t>(options.bytes)
                                                  : options.frames * SMEM_BRIDGE_FRAME_BYTES;
        peer.writeHeader(bytes, rate, options.in_ms, options.out_ms);
        if (options.duplicate && i == 0) {
            peer.header()->duplicate = 1;
        }
        const uint32_t before = peer.counter();
        // A post still pending (no application yet) is not doubled: it would only queue stale cycles.
        if (peer.pendingPosts() == 0 && !peer.post()) {
            std::fprintf(stderr, "veltrano-bridgesim: post failed\n");
            return 1;
        }
        if (peer.waitCounterPast(before, std::chrono::milliseconds(options.answer_ms))) {
            ++answered;
            if (!options.quiet) {
                std::printf("block %u counter %u\n", i, peer.counter());
            }
            if (wav != nullptr) {
                sf_writef_double(wav, peer.slot(SMEM_BRIDGE_MAIN_SLOT), options.frames);
            }
        } else {
            if (!options.quiet) {
                std::printf("block %u unanswered\n", i);
            }
        }
        std::fflush(stdout);
        if (options.pace_ms != 0) {
            // Absolute deadlines: the blocks keep the rate of real time however long each exchange took.
            next_block += std::chrono::milliseconds(options.pace_ms);
            std::this_thread::sleep_until(next_block);
        }
    }
    if (wav != nullptr) {
        sf_close(wav);
    }
    std::printf("done answered %u counter %u\n", answered, peer.counter());
    return 0;
}
