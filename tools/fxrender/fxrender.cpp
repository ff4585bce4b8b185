/*
 * Renders an audio file of one or two channels through an effect block, offline, into a stereo
 * float WAV. ParseArguments turns the command line into options and sorts the timed changes by
 * frame, an order Render depends on. Render selects the starting type, runs silence until the
 * block has settled, sends the optional words, and then processes the input in calls of at most
 * 128 frames. A call is cut short where a change is due, so each change takes effect on its exact
 * frame. Failures come back as false with a message in `error`.
 */
#include "fxrender.h"

#include <heff_dmi.h>
#include <sef_block.h>
#include <up_types.h>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace veltrano::fxrender {

const char* const kUsage =
    "usage: veltrano-fxrender IN.wav OUT.wav [--key MSB:LSB | --base ID] [--user I=V]... [--hidden I=V]...\n"
    "       [--mode 1|2] [--config 0|1] [--rate HZ] [--frames N] [--at FRAME:CHANGE]... [--words FILE]\n"
    "  CHANGE: user:I=V, hidden:I=V, key:MSB:LSB, base:ID, mode:M, rate:HZ, tempo:TENTHS_OF_BPM\n"
    "          (rate: the block's rate from that frame, as a device change; the file keeps its own rate)\n"
    "  FILE: one 'coef|adrs|lfo SLOT VALUE' a line, sent once the starting type is in place\n";

namespace {

// True when the whole text is one number: "12x" fails because parsing stops before the end, and
// empty text fails too. `out` may have been written even when the result is false, so callers must
// check the result first.
template <typename T>
bool Number(std::string_view text, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        // strtod needs a terminated string, which a string_view does not promise, hence the copy.
        std::string s(text);
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so a value left by
        // an earlier call would look like a failure.
        errno = 0;
        out = static_cast<T>(std::strtod(s.c_str(), &end));
        // strtod also reads "inf" and "nan"; isfinite keeps them out.
        return !s.empty() && end == s.c_str() + s.size() && errno == 0 && std::isfinite(out);
    } else {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    }
}

// Splits at the first separator. In "1:2:3" the second part is "2:3", which is not a number, so
// extra fields are refused.
bool Pair(std::string_view text, char separator, int& a, int& b) {
    const size_t at = text.find(separator);
    return at != std::string_view::npos && Number(text.substr(0, at), a) && Number(text.substr(at + 1), b);
}

bool InRange(int v, int low, int high) {
    return v >= low && v <= high;
}

// Reads FRAME:CHANGE in two cuts. "480:key:0:5" gives frame 480, then the kind "key" and the
// argument "0:5", stored as value 0 and lsb 5. On false, `c` may be partly filled.
bool ParseChange(std::string_view text, Change& c) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !Number(text.substr(0, colon), c.frame) || c.frame < 0) {
        return false;
    }
    const std::string_view rest = text.substr(colon + 1);
    const size_t sep = rest.find(':');
    if (sep == std::string_view::npos) {
        return false;
    }
    const std::string_view what = rest.substr(0, sep);
    const std::string_view arg = rest.substr(sep + 1);
    int a = 0;
    int b = 0;
    if (what == "user" || what == "hidden") {
        c.kind = what == "user" ? Change::Kind::User : Change::Kind::Hidden;
        if (!Pair(arg, '=', a, b) || !InRange(a, 0, 31) || !InRange(b, 0, 65535)) {
            return false;
        }
        c.index = a;
        c.value = b;
        return true;
    }
    if (what == "key") {
        c.kind = Change::Kind::Key;
        c.index = 0;
        if (!Pair(arg, ':', a, b) || !InRange(a, 0, 127) || !InRange(b, 0, 127)) {
            return false;
        }
        c.value = a;
        c.lsb = b;
        return true;
    }
    if (what == "base" || what == "mode" || what == "tempo") {
        c.kind = what == "base"   ? Change::Kind::Base
                 : what == "mode" ? Change::Kind::Mode
                                  : Change::Kind::Tempo;
        // Mode takes 1 to 2; base and tempo take 0 to 65535. Whether a base type exists is looked
        // up later, in Select.
        const int high = c.kind == Change::Kind::Mode ? 2 : 65535;
        if (!Number(arg, a) || !InRange(a, c.kind == Change::Kind::Mode ? 1 : 0, high)) {
            return false;
        }
        c.value = a;
        return true;
    }
    if (what == "rate") {
        c.kind = Change::Kind::Rate;
        return Number(arg, c.value) && c.value >= 1.0;
    }
    return false;
}

// Closes the file when a File goes out of scope, on early returns too. The result of sf_close is
// dropped here, which is why Render closes its output by hand.
struct FileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using File = std::unique_ptr<SNDFILE, FileCloser>;

using heff::dmi::up::sef::BlockU5m;

/** Selects a type: by preset key (the variation block's table) or by base type with zero defaults. */
bool Select(BlockU5m& block, bool byKey, int msb, int lsb, int base, std::string& error) {
    // Zeros serve as the parameters when a base type is chosen; for a preset key both lists are
    // filled from the preset's defaults below.
    uint16_t user[UP_PRM_COUNT] = {};
    uint16_t hidden[UP_PRM_COUNT] = {};
    uint32_t type = static_cast<uint32_t>(base);
    if (byKey) {
        type = uef_GetBaseEffectTypeID(UEF_EFF_BLK_VARIATION, msb, lsb);
        // The lookup answers 0 for a key that has no preset.
        if (type == 0) {
            error = "no preset under key " + std::to_string(msb) + ":" + std::to_string(lsb);
            return false;
        }
        uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, user);
        uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, hidden);
    }
    // Checked for both ways of choosing, before SetType, so a refused type leaves the block as it
    // was.
    if (!heff::dmi::up::BaseEffectTypeManager::GetTypeExists(static_cast<int>(type))) {
        error = "no base type " + std::to_string(type);
        return false;
    }
    block.SetType(type, user, hidden);
    return true;
}

void Apply(BlockU5m& block, const Change& c) {
    switch (c.kind) {
        case Change::Kind::User:
            block.SetUprm(c.index, static_cast<uint16_t>(c.value));
            break;
        case Change::Kind::Hidden:
            block.SetHprm(c.index, static_cast<uint16_t>(c.value));
            break;
        case Change::Kind::Key:
        case Change::Kind::Base: {
            std::string ignored;
            // The value is passed both as msb and as base, and the flag decides which of them
            // Select reads. If the type is not found, the block keeps its current one and the
            // message is dropped, so rendering goes on.
            Select(block, c.kind == Change::Kind::Key, static_cast<int>(c.value), c.lsb,
                   static_cast<int>(c.value), ignored);
            break;
        }
        case Change::Kind::Mode:
            block.SetMode(static_cast<uint8_t>(c.value));
            break;
        case Change::Kind::Rate:
            block.SetSampleRate(static_cast<float>(c.value));
            break;
        case Change::Kind::Tempo:
            // The tempo-synchronised types follow a tempo change on their event (mode 20, index 11).
            block.rec.tempo = static_cast<uint16_t>(c.value);
            // The new tempo is stored first, so the entry function can read it. A block without a
            // list or an entry function just keeps the value in its record.
            if (block.rec.list != nullptr && block.rec.list->Entry != nullptr) {
                block.rec.list->Entry(&block.rec, UP_ENTRY_EVENT, 11);
            }
            break;
    }
}

// Each sender gets a count of 1 and the addresses of local variables. The narrowing casts lose
// nothing for words from ReadWords, which has already checked the ranges.
void Send(BlockU5m& block, const Word& w) {
    const auto slot = static_cast<uint16_t>(w.slot);
    switch (w.kind) {
        case Word::Kind::Coef: {
            const auto v = static_cast<int16_t>(w.value);
            block.rec.SendCoef(&block.rec, 1, &v, &slot);
            break;
        }
        case Word::Kind::Adrs: {
            const auto v = static_cast<uint32_t>(w.value);
            block.rec.SendAdrs(&block.rec, 1, &v, &slot);
            break;
        }
        case Word::Kind::Lfo: {
            // Register `slot` of the pairs: LFO slot / 2, rate word when even, wave word when odd.
            block.rec.lfo[slot] = static_cast<uint16_t>(w.value);
            // Slot 5 gives LFO 2 and the mask 1 << 1, its wave word; slot 4 gives the same LFO
            // with mask 1, its rate word. SendLfo is passed no value, so the word has to be in the
            // record before the call.
            const uint16_t number = static_cast<uint16_t>(slot / 2);
            block.rec.SendLfo(&block.rec, static_cast<uint16_t>(1u << (slot % 2)), 1, &number);
            break;
        }
    }
}

}  // namespace

bool ParseArguments(int argc, char** argv, Options& o, std::string& error) {
    std::vector<std::string> positional;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Only a leading "--" marks an option, so a name with a single dash counts as a file.
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        if (k + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so negative numbers get
        // through to the range checks.
        const std::string value = argv[++k];
        int a = 0;
        int b = 0;
        bool ok = true;
        if (arg == "--key") {
            ok = Pair(value, ':', o.msb, o.lsb) && InRange(o.msb, 0, 127) && InRange(o.lsb, 0, 127);
            // The last of --key and --base on the command line decides how the starting type is
            // chosen.
            o.byKey = true;
        } else if (arg == "--base") {
            ok = Number(value, o.base) && InRange(o.base, 0, 349);
            o.byKey = false;
        } else if (arg == "--user" || arg == "--hidden") {
            // The pair is stored before `ok` is tested, but a bad one ends the parse with false
            // just below.
            ok = Pair(value, '=', a, b) && InRange(a, 0, 31) && InRange(b, 0, 65535);
            (arg == "--user" ? o.user : o.hidden).emplace_back(a, b);
        } else if (arg == "--mode") {
            ok = Number(value, o.mode) && InRange(o.mode, 1, 2);
        } else if (arg == "--config") {
            ok = Number(value, o.config) && InRange(o.config, 0, 1);
        } else if (arg == "--rate") {
            ok = Number(value, o.rate) && o.rate >= 1.0 && o.rate <= 384000.0;
        } else if (arg == "--frames") {
            // Negative counts are refused because Render reads a negative value as the whole file.
            ok = Number(value, o.frames) && o.frames >= 0;
        } else if (arg == "--at") {
            Change c;
            ok = ParseChange(value, c);
            o.changes.push_back(c);
        } else if (arg == "--words") {
            o.words = value;
        } else {
            error = "unknown option " + arg;
            return false;
        }
        if (!ok) {
            error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    if (positional.size() != 2) {
        error = "needs an input and an output file";
        return false;
    }
    o.input = positional[0];
    o.output = positional[1];
    // Stable, so changes on the same frame keep their command line order. With "100:base:5"
    // followed by "100:user:0=7" the type must come first, as selecting it hands the block a full
    // new set of parameters.
    std::stable_sort(o.changes.begin(), o.changes.end(),
                     [](const Change& x, const Change& y) { return x.frame < y.frame; });
    return true;
}

// Appends to `words`; after a failure the words from the lines before the bad one are still in it.
bool ReadWords(const std::string& path, std::vector<Word>& words, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Cuts a comment off. Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string kind;
        // Blank lines and lines with just a comment are skipped, but they are still counted, so
        // the number in an error message matches the file.
        if (!(fields >> kind)) {
            continue;
        }
        Word w;
        std::string extra;
        // The second read must fail: a fourth field makes the line invalid.
        const bool read = static_cast<bool>(fields >> w.slot >> w.value) && !(fields >> extra);
        bool ok = read;
        if (kind == "coef") {
            w.kind = Word::Kind::Coef;
            ok = ok && InRange(w.slot, 0, 95) && w.value >= -32768 && w.value <= 32767;
        } else if (kind == "adrs") {
            w.kind = Word::Kind::Adrs;
            // Address slots go in steps of three, from 0 to 93, and the value must fit 32 unsigned
            // bits.
            ok = ok && InRange(w.slot, 0, 93) && w.slot % 3 == 0 && w.value >= 0 && w.value <= 0xFFFFFFFFLL;
        } else if (kind == "lfo") {
            w.kind = Word::Kind::Lfo;
            // Two registers for each LFO, so the last valid slot is 2 * UP_LFO_REGS - 1.
            ok = ok && InRange(w.slot, 0, 2 * UP_LFO_REGS - 1) && w.value >= 0 && w.value <= 65535;
        } else {
            ok = false;
        }
        if (!ok) {
            error = path + ":" + std::to_string(number) + ": not a word: " + line;
            return false;
        }
        words.push_back(w);
    }
    return true;
}

bool Render(const Options& o, std::string& error) {
    std::vector<Word> words;
    // Read before any audio file is opened, so a bad word file fails without touching the output.
    if (!o.words.empty() && !ReadWords(o.words, words, error)) {
        return false;
    }
    SF_INFO info{};
    File in(sf_open(o.input.c_str(), SFM_READ, &info));
    if (!in) {
        // There is no handle after a failed open; with null, libsndfile reports the error of that
        // last open.
        error = "cannot read " + o.input + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = o.input + " has " + std::to_string(info.channels) + " channels; 1 or 2 are rendered";
        return false;
    }
    // Nothing is resampled. A given rate sets the block and the output header while the input's
    // samples are used as they are, so a 44100 Hz file rendered at 48000 plays faster.
    const double rate = o.rate > 0.0 ? o.rate : info.samplerate;
    // More frames than the file holds are allowed: the input continues as silence, which lets an
    // effect's tail ring out.
    const int64_t frames = o.frames >= 0 ? o.frames : info.frames;

    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(
        heff::dmi::up_sef_u5m_Create(static_cast<uint8_t>(o.mode), static_cast<uint8_t>(o.config), 2)));
    if (!block) {
        error = "out of memory";
        return false;
    }
    block->SetSampleRate(static_cast<float>(rate));
    if (!Select(*block, o.byKey, o.msb, o.lsb, o.base, error)) {
        return false;
    }
    // Single values go on top of the set that Select has just handed over, so this must come after
    // it.
    for (const auto& [i, v] : o.user) {
        block->SetUprm(i, static_cast<uint16_t>(v));
    }
    for (const auto& [i, v] : o.hidden) {
        block->SetHprm(i, static_cast<uint16_t>(v));
    }
    // The starting type is applied once the block has faded out its first type; silence runs until it has
    // faded in again, so the file starts on the selected type at full level. The words follow.
    {
        float silence[2][64] = {};
        float* io[2] = {silence[0], silence[1]};
        heff::dmi::HlibFtzDaz guard(true);
        // Settled means that no reset is waiting and both ramps have reached the top of their
        // range.
        const auto settled = [&] {
            return !block->ResetPending() && block->Ramp(0).level[0] == block->Ramp(0).range &&
                   block->Ramp(1).level[0] == block->Ramp(1).range;
        };
        // The limit keeps a block that does not settle from holding the tool forever.
        for (int k = 0; k < 100000 && !settled(); ++k) {
            block->Process(io, io, 64);
        }
    }
    for (const Word& w : words) {
        Send(*block, w);
    }

    // Written beside the output and renamed over it once complete, so a failure leaves no half file.
    const std::string partial = o.output + ".partial";
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(std::lround(rate));
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    File out(sf_open(partial.c_str(), SFM_WRITE, &outInfo));
    if (!out) {
        error = "cannot write " + o.output + ": " + sf_strerror(nullptr);
        return false;
    }
    constexpr int64_t kCall = 128;
    // A call has at most kCall frames, so these buffers are allocated once and fit each round.
    std::vector<float> interleaved(static_cast<size_t>(kCall * info.channels));
    std::vector<float> left(kCall), right(kCall), oLeft(kCall), oRight(kCall), outFrames(2 * kCall);
    size_t next = 0;
    bool failed = false;
    for (int64_t done = 0; done < frames && !failed;) {
        // A loop, because several changes can share a frame. A change at or beyond the last frame
        // is not applied, as rendering has ended by then.
        while (next < o.changes.size() && o.changes[next].frame <= done) {
            Apply(*block, o.changes[next++]);
        }
        int64_t n = std::min(kCall, frames - done);
        // Stops the call right before the next change. With one at frame 200, the first call takes
        // 128 frames and the second 72, and the change is applied when `done` is 200. The loop
        // above has used up all changes due by now, so n is at least 1 and the render moves
        // forward.
        if (next < o.changes.size()) {
            n = std::min(n, o.changes[next].frame - done);
        }
        // Fewer frames than asked for means the input has ended; the copy below fills the rest
        // with zeros so old samples are not played again.
        const sf_count_t got = sf_readf_float(in.get(), interleaved.data(), n);
        for (int64_t i = 0; i < n; ++i) {
            const bool have = i < got;
            // For mono, channels - 1 is 0, so the right side reads the same sample as the left;
            // for stereo it reads the second of the pair.
            left[static_cast<size_t>(i)] = have ? interleaved[static_cast<size_t>(i * info.channels)] : 0.0f;
            right[static_cast<size_t>(i)] =
                have ? interleaved[static_cast<size_t>(i * info.channels + info.channels - 1)] : 0.0f;
        }
        float* pin[2] = {left.data(), right.data()};
        float* pout[2] = {oLeft.data(), oRight.data()};
        {
            // The guard covers the Process call alone; reading, interleaving and writing run
            // outside it.
            heff::dmi::HlibFtzDaz guard(true);
            block->Process(pin, pout, static_cast<int>(n));
        }
        for (int64_t i = 0; i < n; ++i) {
            outFrames[static_cast<size_t>(2 * i)] = oLeft[static_cast<size_t>(i)];
            outFrames[static_cast<size_t>(2 * i + 1)] = oRight[static_cast<size_t>(i)];
        }
        // A short write, for example on a full disk, ends the loop.
        failed = sf_writef_float(out.get(), outFrames.data(), n) != n;
        done += n;
    }
    // Closing can still fail while the last data goes out, so it is checked, and it comes before
    // the rename so the file is complete. release() gives up the handle, or the deleter would
    // close it a second time.
    failed = failed || sf_close(out.release()) != 0;
    // On POSIX, rename replaces an existing output in one step, and the partial file lies in the
    // same folder. On failure an earlier output stays as it was and the partial file is removed.
    if (failed || std::rename(partial.c_str(), o.output.c_str()) != 0) {
        ::unlink(partial.c_str());
        error = "cannot write " + o.output;
        return false;
    }
    return true;
}

}  // namespace veltrano::fxrender
