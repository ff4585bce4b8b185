#include "rtp_ses_recorder.h"

#include "RecFile_internal.h"

#include <memory>
#include <mutex>
#include <new>

namespace {

// Guards `instance` between the engine thread's open and the I/O thread's hand-over. Held only for a
// pointer swap or one block copy: the old recorder is finalised after it has been detached.
std::mutex instance_mutex;
RtpSes::RecFile* instance = nullptr;

RtpSes::RecFile* current() {
    std::lock_guard<std::mutex> guard(instance_mutex);
    return instance;
}

}  // namespace

int rtpSesOpenRec(const char* path, RTPSESREC_OPEN_MODE mode, uint32_t rate_hz,
                  const RTPSESREC_ERROR_CALLBACK* callback) {
    RtpSes::RecFile* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(instance_mutex);
        std::swap(previous, instance);
    }
    // Finalised before the new file is made, so reopening the same path never mixes the two.
    delete previous;

    std::unique_ptr<RtpSes::RecFile> recorder;
    try {
        recorder = std::make_unique<RtpSes::RecFile>(callback);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (recorder->openFile(path, mode, rate_hz) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(instance_mutex);
    instance = recorder.release();
    return 0;
}

int rtpSesCloseRec() {
    RtpSes::RecFile* recorder = current();
    return recorder != nullptr ? recorder->closeFile() : -1;
}

int rtpSesStartRec() {
    RtpSes::RecFile* recorder = current();
    return recorder != nullptr ? recorder->start() : -1;
}

int rtpSesStopRec() {
    RtpSes::RecFile* recorder = current();
    return recorder != nullptr ? recorder->stop() : -1;
}

int rtpSesWriteRec(const void* data, uint32_t bytes) {
    std::lock_guard<std::mutex> guard(instance_mutex);
    return instance != nullptr ? instance->handOver(data, bytes) : -1;
}

int rtpSesGetRecDroppedBlocks(uint64_t* dropped) {
    if (dropped == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(instance_mutex);
    if (instance == nullptr) {
        return -1;
    }
    *dropped = instance->droppedBlocks();
    return 0;
}
