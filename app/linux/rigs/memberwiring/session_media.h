#pragma once

// The engine's backing-track and recorder operations as the member programs use them.

#include <rtp_ses.h>

#include <cstdint>
#include <string>

namespace VELTRANO::MemberWiring {

/** Opens `path` as the instance's backing track (no repeat) and starts it. Returns RTP_SES_OK or the
 *  first failing operation's code; *step names it. */
uint32_t startBackingTrack(RTP_SES_CTX* handle, const std::string& path, std::string* step);
/** Stops and closes the backing track. */
uint32_t stopBackingTrack(RTP_SES_CTX* handle);

/** Opens `path` (created or truncated) for the session recorder and starts recording. */
uint32_t startRecording(RTP_SES_CTX* handle, const std::string& path, std::string* step);
/** Stops the recording and closes the file, which writes its sizes. */
uint32_t stopRecording(RTP_SES_CTX* handle);

}  // namespace VELTRANO::MemberWiring
