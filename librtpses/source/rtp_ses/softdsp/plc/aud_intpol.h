#pragma once

#include <cstdint>

/*
 * Packet-loss concealment for one channel: a history of recently received samples and a pattern
 * search that finds where in the history the audio looked most like a reference (the last samples
 * played) and returns the history from there on, scaled to the reference's level and sign-flipped
 * when the best match was inverted. No allocation, no locking: one history belongs to one caller.
 */

/** Samples a history holds. */
inline constexpr uint32_t AUD_INTPOL_HISTORY = 5120;
/** Longest reference, and the most lags one search tries. */
inline constexpr uint32_t AUD_INTPOL_MAX_LAGS = 512;

/** Result of aud_intpol_add for more than AUD_INTPOL_HISTORY samples at once. */
inline constexpr uint32_t AUD_INTPOL_ERR_TOO_MANY = 0xFFFFFFFFu;

/** One channel's history. History index i (0 the oldest) is ring[i] until the ring has filled, then
 *  ring[(pos + i) mod 5120]. */
struct AUD_INTPOL {
    double ring[AUD_INTPOL_HISTORY];
    uint32_t pos;                      // where the next sample goes
    uint32_t total;                    // samples added since the last reset (not limited to 5120)
    double corr[AUD_INTPOL_MAX_LAGS];  // work: cross-correlation per lag of the last search
    double ncc[AUD_INTPOL_MAX_LAGS];   // work: normalised cross-correlation per lag of the last search
};

/** Empties the history. Always 0. */
uint32_t aud_intpol_init(AUD_INTPOL* history);

/**
 * Appends `count` samples (read during the call only).
 * @return 0; AUD_INTPOL_ERR_TOO_MANY (history emptied) for more than 5120 samples or a null argument.
 */
uint32_t aud_intpol_add(AUD_INTPOL* history, const double* samples, uint32_t count);

/**
 * Searches the history for the best match of `reference` (n samples, at most 512, read during the call)
 * over up to 512 lags and writes the history from the matching position on, scaled and signed, to
 * `out` (at most `out_capacity` samples). At most 512 x 512 multiply-adds, no allocation.
 * @return the samples written; 0 when no continuation is found (n 0 or above 512, a history shorter
 *         than 2 n, a best normalised correlation below 0.05, or a null argument).
 */
uint32_t aud_intpol_get_atcl_data(AUD_INTPOL* history, const double* reference, uint32_t n, double* out,
                                  uint32_t out_capacity);
