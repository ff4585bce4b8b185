#pragma once

#include "platform_audio.h"

#include <cstdint>

/** Publishes the cycle period after a cycle (driver thread); 0 frames clears the readers. */
void platform_audio_PublishInterval(uint32_t rate_hz, uint32_t frames);

/** The cycle period in ms, rounded to nearest: (rate / 2 + frames * 1000) / rate. */
uint32_t platform_audio_IntervalMs(uint32_t rate_hz, uint32_t frames);
