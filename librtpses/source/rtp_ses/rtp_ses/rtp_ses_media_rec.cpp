/*
 * Opens, starts, stops and closes the recording and reports its write errors. Requests go through
 * rtp_ses_call to two handlers that drive the recorder. Errors take the opposite way: the
 * recorder's callback posts a RecError, and its handler notifies the application if the instance
 * still has the binding that opened the recording. That check compares the generation stored at
 * opening with the current one.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_internal.h"

#include <rtp_ses_recorder.h>

namespace {

// The operation word that the three wrappers send to rtp_ses_api_rec_control.
enum RecControl : uint32_t {
    REC_CLOSE = 0,
    REC_START = 1,
    REC_STOP = 2,
};

struct RecOpenPrm {
    const char* path;
    RTP_SES_OPEN_MODE mode;
};

// Posted by value, so nothing in it refers to the recorder's error structure after the callback
// has returned.
struct RecError {
    RTP_SES_OBJ* obj;
    uint32_t generation; /* the binding that opened the recording */
    uint32_t code;
};

constexpr uint32_t kRecErrorDiskFull = 1;

// Reduces any non-zero recorder result to one error code.
uint32_t rec_result(int result) {
    return result == 0 ? RTP_SES_OK : RTP_SES_ERR_NOT_RUNNING;
}

void do_handle_rec_error(RecError& error) {
    RTP_SES_OBJ* obj = error.obj;
    // The instance may have been released since the writer failed, and even taken by another handle:
    // only the binding that opened the recording hears of its errors.
    if (obj->ctx.load() == nullptr || error.generation != obj->generation.load()) {
        return;
    }
    // The disk-full code becomes RTP_SES_ERR_NORESOURCE; every other code becomes
    // RTP_SES_ERR_NOT_RUNNING.
    const uint32_t code = error.code == kRecErrorDiskFull ? RTP_SES_ERR_NORESOURCE : RTP_SES_ERR_NOT_RUNNING;
    obj->notify.notify_recordingerror(obj->notify_user, static_cast<int32_t>(code));
}

}  // namespace

void callback_rec_error(void* user, const RTPSESREC_ERROR_INFO* info) {
    if (user == nullptr || info == nullptr) {
        return;
    }
    // The recording's generation is read now, when the error occurs, and not when the event is
    // handled, since another recording may have been opened by then.
    RTP_SES_OBJ* obj = static_cast<RTP_SES_OBJ*>(user);
    (void)rtp_ses_post_event<RTP_SES_POOL_REC, &do_handle_rec_error>(
        RecError{obj, obj->rec_generation.load(), info->code});
}

uint32_t rtp_ses_api_open_rec_file(RTP_SES_OBJ* obj, void* prm) {
    const RecOpenPrm& p = *static_cast<const RecOpenPrm*>(prm);
    const RTPSESREC_ERROR_CALLBACK callback{callback_rec_error, obj};
    // Only the truncate mode maps to 1; any other value opens with 0.
    const RTPSESREC_OPEN_MODE mode = p.mode == RTP_SES_OPEN_MODE_TRUNCATE ? 1 : 0;
    // Opening finalises any earlier recording first, so from here on every error is this binding's.
    obj->rec_generation.store(0);
    const uint32_t result = rec_result(rtpSesOpenRec(p.path, mode, obj->dev.host_fmt.rate, &callback));
    if (result == RTP_SES_OK) {
        // Set only after a successful open. After a failed one the value stays 0, and errors
        // posted in that time carry 0.
        obj->rec_generation.store(obj->generation.load());
    }
    return result;
}

// The recorder functions take no instance, so the object is not used.
uint32_t rtp_ses_api_rec_control(RTP_SES_OBJ*, void* prm) {
    switch (*static_cast<const uint32_t*>(prm)) {
        case REC_CLOSE:
            return rec_result(rtpSesCloseRec());
        case REC_START:
            return rec_result(rtpSesStartRec());
        case REC_STOP:
            return rec_result(rtpSesStopRec());
        default:
            return RTP_SES_ERR_NOT_RUNNING;
    }
}

uint32_t rtp_ses_OpenRecFile(RTP_SES_CTX* handle, const char* path, RTP_SES_OPEN_MODE mode) {
    RecOpenPrm p{path, mode};
    return rtp_ses_call(handle, RTP_SES_API_OPEN_REC_FILE, &p);
}

uint32_t rtp_ses_CloseRecFile(RTP_SES_CTX* handle) {
    uint32_t op = REC_CLOSE;
    return rtp_ses_call(handle, RTP_SES_API_REC_CONTROL, &op);
}

uint32_t rtp_ses_StartRecFile(RTP_SES_CTX* handle) {
    uint32_t op = REC_START;
    return rtp_ses_call(handle, RTP_SES_API_REC_CONTROL, &op);
}

uint32_t rtp_ses_StopRecFile(RTP_SES_CTX* handle) {
    uint32_t op = REC_STOP;
    return rtp_ses_call(handle, RTP_SES_API_REC_CONTROL, &op);
}
