#pragma once

// What the driver stand-in needs of one engine instance: the device set-up before the driver starts and
// the per-cycle calls it makes on its own thread.

#include <platform_audio.h>
#include <rtp_ses.h>

#include <cstdint>

namespace VELTRANO::MemberWiring {

/** Registers the driver's delay readers and the host format (rate, stereo, 16-bit) and prepares the
 *  device for the driver's start. Caller's thread, before the driver starts. Returns RTP_SES_OK or the
 *  first failing call's code. */
uint32_t prepareEngineDevice(RTP_SES_CTX* handle, uint32_t rate_hz);

/** The driver's calls into the instance of `handle`; with `hands_over_record` the record block of each
 *  cycle goes to the session recorder. The handle must stay bound while the driver runs. */
PLATFORM_AUDIO_ENGINE_PORT makeEnginePort(RTP_SES_CTX* handle, bool hands_over_record);

}  // namespace VELTRANO::MemberWiring
