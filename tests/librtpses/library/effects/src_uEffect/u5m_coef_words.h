#pragma once

#include <EffectsTestSupport.h>

#include <utility>
#include <vector>

namespace veltrano::test::effects {

/** Coefficient words as sent: (slot, word). */
using CoefWords = std::vector<std::pair<int, int>>;

/** The coefficient words among a recording record's sends, held or not. */
inline CoefWords SentCoefs(const std::vector<Call>& sends) {
    CoefWords words;
    for (const Call& c : sends) {
        if (c.what.rfind("SendCoef", 0) == 0) {
            words.emplace_back(static_cast<int>(c.a), static_cast<int>(c.b));
        }
    }
    return words;
}

/** The last word sent to `slot`, or -99999 when none was. */
inline int LastWord(const CoefWords& words, int slot) {
    int last = -99999;
    for (const auto& [s, w] : words) {
        if (s == slot) {
            last = w;
        }
    }
    return last;
}

/** Sets user (mode 1) or hidden (mode 2) parameter `i` of a record, runs its entry, gives the words sent. */
inline CoefWords ChangeParameter(RecordingRecord& r, int i, uint16_t value, int mode) {
    (mode == UP_ENTRY_USER ? r.rec.uprm : r.rec.hprm)[i] = value;
    r.sends.clear();
    r.Entry(mode, i);
    return SentCoefs(r.sends);
}

}  // namespace veltrano::test::effects
