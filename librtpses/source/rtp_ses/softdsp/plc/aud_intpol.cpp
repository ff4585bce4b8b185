#include "aud_intpol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/** A candidate lag with its value and the two levels (reference, history) that set its gain. */
struct Match {
    double value;
    uint32_t lag;
    double reference_level;
    double history_level;
};

uint32_t available(const AUD_INTPOL* history) {
    return std::min(history->total, AUD_INTPOL_HISTORY);
}

/** Ring index of history index 0. */
uint32_t oldest(const AUD_INTPOL* history) {
    return history->total < AUD_INTPOL_HISTORY ? 0 : history->pos;
}

double sqrt_or_one(double energy) {
    return energy == 0.0 ? 1.0 : std::sqrt(energy);
}

/** Calls visit(ring pointer, first reference index, count) for history indexes [lag, lag + count),
 *  as at most two contiguous stretches of the ring. */
template <typename Visit>
void for_each_stretch(const AUD_INTPOL* history, uint32_t base, uint32_t lag, uint32_t count, Visit visit) {
    const uint32_t start = (base + lag) % AUD_INTPOL_HISTORY;
    const uint32_t first = std::min(count, AUD_INTPOL_HISTORY - start);
    visit(history->ring + start, 0, first);
    if (count > first) {
        visit(history->ring, first, count - first);
    }
}

struct DotProducts {
    double cross;  // sum of r[j] x h[j]
    double self;   // sum of h[j] x h[j]
};

/** Both sums over four interleaved partial sums, which keeps the multiply-adds of one lag independent. */
DotProducts dot_products(const double* r, const double* h, uint32_t count) {
    double cross[4] = {0.0, 0.0, 0.0, 0.0};
    double self[4] = {0.0, 0.0, 0.0, 0.0};
    uint32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        for (uint32_t k = 0; k < 4; ++k) {
            cross[k] += r[j + k] * h[j + k];
            self[k] += h[j + k] * h[j + k];
        }
    }
    for (; j < count; ++j) {
        cross[0] += r[j] * h[j];
        self[0] += h[j] * h[j];
    }
    return {(cross[0] + cross[1]) + (cross[2] + cross[3]), (self[0] + self[1]) + (self[2] + self[3])};
}

/** True when history from `lag` equals the reference sample for sample (silence past the history);
 *  *peak gets the largest magnitude of those history samples. */
bool matches_exactly(const AUD_INTPOL* history, uint32_t base, uint32_t lag, uint32_t in_history,
                     const double* reference, uint32_t n, double* peak) {
    bool equal = true;
    double largest = 0.0;
    for_each_stretch(history, base, lag, in_history, [&](const double* h, uint32_t j0, uint32_t count) {
        for (uint32_t j = 0; j < count && equal; ++j) {
            equal = h[j] == reference[j0 + j];
            largest = std::max(largest, std::fabs(h[j]));
        }
    });
    for (uint32_t j = in_history; j < n; ++j) {
        equal = equal && reference[j] == 0.0;
    }
    *peak = largest;
    return equal;
}

}  // namespace

uint32_t aud_intpol_init(AUD_INTPOL* history) {
    history->pos = 0;
    history->total = 0;
    return 0;
}

uint32_t aud_intpol_add(AUD_INTPOL* history, const double* samples, uint32_t count) {
    if (history == nullptr) {
        return AUD_INTPOL_ERR_TOO_MANY;
    }
    if (count > AUD_INTPOL_HISTORY || (samples == nullptr && count > 0)) {
        aud_intpol_init(history);
        return AUD_INTPOL_ERR_TOO_MANY;
    }
    const uint32_t first = std::min(count, AUD_INTPOL_HISTORY - history->pos);
    std::memcpy(history->ring + history->pos, samples, first * sizeof(double));
    std::memcpy(history->ring, samples + first, (count - first) * sizeof(double));
    history->pos = (history->pos + count) % AUD_INTPOL_HISTORY;
    history->total += count;
    return 0;
}

uint32_t aud_intpol_get_atcl_data(AUD_INTPOL* history, const double* reference, uint32_t n, double* out,
                                  uint32_t out_capacity) {
    if (history == nullptr || reference == nullptr || out == nullptr || n == 0 || n > AUD_INTPOL_MAX_LAGS ||
        history->total < 2 * n) {
        return 0;
    }
    const uint32_t lags = history->total >= AUD_INTPOL_MAX_LAGS ? AUD_INTPOL_MAX_LAGS : n;
    const uint32_t held = available(history);
    const uint32_t base = oldest(history);

    double reference_energy = 0.0;
    double reference_peak = 0.0;
    for (uint32_t j = 0; j < n; ++j) {
        reference_energy += reference[j] * reference[j];
        reference_peak = std::max(reference_peak, std::fabs(reference[j]));
    }
    const double reference_level = sqrt_or_one(reference_energy);

    Match best{-1.0, 0, 1.0, 1.0};
    Match worst{1.0, 0, 1.0, 1.0};
    bool exact = false;
    for (uint32_t lag = 0; lag < lags && !exact; ++lag) {
        // History indexes at or beyond the held samples count as silence.
        const uint32_t in_history = (lag < held) ? std::min(n, held - lag) : 0;
        double corr = 0.0;
        double energy = 0.0;
        for_each_stretch(history, base, lag, in_history, [&](const double* h, uint32_t j0, uint32_t count) {
            const DotProducts sums = dot_products(reference + j0, h, count);
            corr += sums.cross;
            energy += sums.self;
        });
        history->corr[lag] = corr;
        Match candidate{};
        // Where the history equals the reference both sums add the same products in the same order,
        // so the samples are compared one by one only when they are equal.
        double peak = 0.0;
        if (corr == energy && matches_exactly(history, base, lag, in_history, reference, n, &peak)) {
            candidate = Match{1.0, lag, reference_peak, peak};
            exact = true;
        } else {
            const double history_level = sqrt_or_one(energy);
            candidate = Match{corr / (reference_level * history_level), lag, reference_level, history_level};
        }
        history->ncc[lag] = candidate.value;
        // Best and worst are tracked independently, so that the first lag can be the worst as well:
        // an inverted match at lag 0 is otherwise lost as soon as any later lag correlates positively.
        if (exact || candidate.value > best.value) {
            best = candidate;
        }
        if (!exact && candidate.value < worst.value) {
            worst = candidate;
        }
    }

    Match chosen = best;
    double sign = 1.0;
    if (!exact && worst.value < 0.0 && -worst.value > best.value) {
        chosen = worst;
        chosen.value = -worst.value;
        sign = -1.0;
    }
    if (chosen.value < 0.05) {
        return 0;
    }
    const uint32_t count = std::min(held - chosen.lag, out_capacity);
    double gain = chosen.reference_level / (chosen.history_level == 0.0 ? 1.0 : chosen.history_level);
    if (gain >= 0.98) {
        gain = 1.0;  // never louder than the history; near-equal levels are copied unscaled
    }
    const double factor = sign * gain;
    uint32_t ring_index = (base + chosen.lag) % AUD_INTPOL_HISTORY;
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = (factor == 1.0) ? history->ring[ring_index] : history->ring[ring_index] * factor;
        if (++ring_index == AUD_INTPOL_HISTORY) {
            ring_index = 0;
        }
    }
    return count;
}
