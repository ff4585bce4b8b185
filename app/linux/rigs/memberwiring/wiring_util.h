#pragma once

// Small pieces the member programs share: a run folder, error texts, CPU time, the figures of one
// partner as the engine reports them, and the audio driver's figures.

#include <platform_audio.h>
#include <rtp_ses.h>

#include <cstdint>
#include <string>

namespace VELTRANO::MemberWiring {

/** A new folder "<prefix>-XXXXXX" under $TMPDIR (or /tmp), without a trailing slash; empty on failure. */
std::string makeTempFolder(const std::string& prefix);

/** "NAME (0x........, message)" of an engine code. */
std::string describe(uint32_t code);

/** User and system CPU time of the process so far, in seconds. */
double processCpuSeconds();

/** ", <label> <first><first_text><second><second_text>", or ", <label> n/a" when the read failed. */
std::string pairFigure(uint32_t result, const char* label, uint32_t first, const char* first_text,
                       uint32_t second, const char* second_text);

/** " remote A receive buffer N ms, total delay ..., loss ..., audio cycles ..." of one partner of the
 *  instance; each figure that cannot be read says so. The engine thread answers each read. */
std::string describePartner(RTP_SES_CTX* handle, const rtp_ses::MemberID& partner);

/** "audio driver: N cycles, N late, ..." of the driver's figures so far; empty when they cannot be read. */
std::string describeDriverStats(PLATFORM_AUDIO_DRIVER* driver);

}  // namespace VELTRANO::MemberWiring
