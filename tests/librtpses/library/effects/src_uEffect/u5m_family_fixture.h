#pragma once

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_timer.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veltrano::test::effects {

/** (slot, word) pairs in the order a routine sent them. */
using Words = std::vector<std::pair<int, int64_t>>;

inline constexpr int64_t kNotSent = -99999;

/** A family's routine on a recording record: set a parameter, run its handler, read back the words. */
struct FamilyWords {
    FamilyWords(const UP_EffectList* list, uint8_t localType, std::initializer_list<uint16_t> u,
                std::initializer_list<uint16_t> h, uint8_t config = 0) {
        std::copy(u.begin(), u.end(), user);
        std::copy(h.begin(), h.end(), hidden);
        r.rec.config = config;
        r.Select(list, localType, user, hidden);
    }
    /** Runs initialisation and forgets what it sent. */
    void Init() {
        r.Entry(UP_ENTRY_SETUP, 0);
        r.sends.clear();
    }
    /** What was sent by calls whose name starts with `what` (held or not). */
    Words Sends(const std::string& what = "SendCoef") const {
        Words words;
        for (const Call& c : r.sends) {
            if (c.what.rfind(what, 0) == 0) {
                words.emplace_back(static_cast<int>(c.a), c.b);
            }
        }
        return words;
    }
    /** Sets parameter `i` (user or hidden by `mode`) and runs its handler; the words of `what` it sent. */
    Words Change(int i, uint16_t value, int mode = UP_ENTRY_USER, const std::string& what = "SendCoef") {
        (mode == UP_ENTRY_USER ? r.rec.uprm : r.rec.hprm)[i] = value;
        r.sends.clear();
        r.Entry(mode, i);
        return Sends(what);
    }
    /** The last word sent to `slot`, or kNotSent. */
    static int64_t Sent(const Words& words, int slot) {
        int64_t last = kNotSent;
        for (const auto& [s, w] : words) {
            if (s == slot) {
                last = w;
            }
        }
        return last;
    }

    RecordingRecord r;
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
};

/** Loads `kernel` as the block would: the family's constant words, then every word `r` sent, in order. */
inline void LoadWords(heff::dmi::up::sef::McdBase& kernel, void (*constants)(UP_CBlock_s*, UP_ConstPrm*),
                      const RecordingRecord& r) {
    UP_ConstPrm words;
    constants(nullptr, &words);
    for (size_t k = 0; k < words.coefCount; ++k) {
        kernel.SetCoef(words.coef[k].value, words.coef[k].index);
    }
    for (size_t k = 0; k < words.adrsCount; ++k) {
        kernel.SetAdrs(words.adrs[k].value, words.adrs[k].index);
    }
    for (const Call& c : r.sends) {
        if (c.what.rfind("SendCoef", 0) == 0) {
            kernel.SetCoef(static_cast<short>(c.b), static_cast<uint16_t>(c.a));
        } else if (c.what.rfind("SendAdrs", 0) == 0) {
            kernel.SetAdrs(static_cast<uint32_t>(c.b), static_cast<uint16_t>(c.a));
        } else if (c.what == "SendBlockIpr") {
            kernel.SendBlockIpr(static_cast<uint8_t>(c.a));
        }
    }
}

/**
 * Runs initialisation, every user and hidden handler and the three events of `list`'s `localType` with
 * every raw value at 65535 (`config` 1), then drops any deferred change: a table read past its end shows
 * under the sanitizers.
 */
inline void RunWildValues(const UP_EffectList* list, uint8_t localType, int users, int hiddens) {
    uint16_t wild[32];
    std::fill(std::begin(wild), std::end(wild), uint16_t{65535});
    RecordingRecord r;
    r.rec.config = 1;
    r.Select(list, localType, wild, wild);
    r.Entry(UP_ENTRY_SETUP, 0);
    for (int i = 0; i < users; ++i) {
        r.Entry(UP_ENTRY_USER, i);
    }
    for (int i = 0; i < hiddens; ++i) {
        r.Entry(UP_ENTRY_HIDDEN, i);
    }
    for (const int e : {11, 12, 13}) {
        r.Event(e);
    }
    up_TimerDetach(&r.rec.timers[1]);
}

/** Runs the planar pair through `block` in place, in calls of 128 frames. */
inline void RunBlock(heff::dmi::up::sef::BlockU5m& block, std::vector<float>& left,
                     std::vector<float>& right) {
    for (size_t done = 0; done < left.size(); done += 128) {
        const int n = static_cast<int>(std::min<size_t>(128, left.size() - done));
        float* io[2] = {left.data() + done, right.data() + done};
        block.Process(io, io, n);
    }
}

inline void RunSilence(heff::dmi::up::sef::BlockU5m& block, size_t frames) {
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    RunBlock(block, l, r);
}

/** A block at 44.1 kHz running `base` with `user` and `hidden` (32 values each), settled on silence. */
inline std::unique_ptr<heff::dmi::up::sef::BlockU5m> SettledBlock(uint32_t base, uint16_t* user,
                                                                  uint16_t* hidden) {
    std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(44100.0f);
    block->SetType(base, user, hidden);
    RunSilence(*block, 16384);
    return block;
}

}  // namespace veltrano::test::effects
