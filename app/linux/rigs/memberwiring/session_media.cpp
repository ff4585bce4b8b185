#include "session_media.h"

namespace VELTRANO::MemberWiring {

uint32_t startBackingTrack(RTP_SES_CTX* handle, const std::string& path, std::string* step) {
    *step = "rtp_ses_OpenAudioFile";
    uint32_t result = rtp_ses_OpenAudioFile(handle, path.c_str(), 0);
    if (result != RTP_SES_OK) {
        return result;
    }
    *step = "rtp_ses_StartAudioFile";
    result = rtp_ses_StartAudioFile(handle);
    if (result != RTP_SES_OK) {
        rtp_ses_CloseAudioFile(handle);
    }
    return result;
}

uint32_t stopBackingTrack(RTP_SES_CTX* handle) {
    // Stopping a track that already ended is refused as "not playing"; closing is what counts.
    rtp_ses_StopAudioFile(handle);
    return rtp_ses_CloseAudioFile(handle);
}

uint32_t startRecording(RTP_SES_CTX* handle, const std::string& path, std::string* step) {
    *step = "rtp_ses_OpenRecFile";
    uint32_t result = rtp_ses_OpenRecFile(handle, path.c_str(), RTP_SES_OPEN_MODE_TRUNCATE);
    if (result != RTP_SES_OK) {
        return result;
    }
    *step = "rtp_ses_StartRecFile";
    result = rtp_ses_StartRecFile(handle);
    if (result != RTP_SES_OK) {
        rtp_ses_CloseRecFile(handle);
    }
    return result;
}

uint32_t stopRecording(RTP_SES_CTX* handle) {
    const uint32_t stopped = rtp_ses_StopRecFile(handle);
    const uint32_t closed = rtp_ses_CloseRecFile(handle);
    return stopped != RTP_SES_OK ? stopped : closed;
}

}  // namespace VELTRANO::MemberWiring
