#pragma once
/* The media tests' driver: plays the audio driver's I/O thread through the engine's direct calls
 * (formats first, then capture and render once per cycle) on one bound instance. */

#include "engine_test_support.h"

#include <TempFolder.h>
#include <rtp_ses.h>
#include <rtp_ses_media_internal.h>
#include <rtp_ses_media_state_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <functional>
#include <mutex>
#include <vector>

namespace veltrano_test {

/** Runs `body` on the engine thread with the instance and returns what it computed. */
template <typename T>
T read_on_engine(RTP_SES_CTX* handle, std::function<T(RTP_SES_OBJ*)> body) {
    T value{};
    EXPECT_EQ(on_engine(handle, [&](RTP_SES_OBJ* obj) { value = body(obj); }), RTP_SES_OK);
    return value;
}

/** Puts `client_id` into member slot `slot` as a bare member (no session), the way a member's slot looks
 *  once taken. */
inline void place_member(RTP_SES_CTX* handle, uint32_t slot, const std::string& client_id,
                         RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16) {
    ASSERT_EQ(on_engine(handle,
                        [&](RTP_SES_OBJ* obj) {
                            obj->remote[slot].member = rtp_ses::MemberID(client_id);
                            obj->remote[slot].codec = codec;
                        }),
              RTP_SES_OK);
}

/** 16-bit stereo device at the host rate, through the engine's direct calls. */
class MediaDriver {
public:
    static constexpr uint32_t kFrames = 441;

    explicit MediaDriver(RTP_SES_CTX* handle, uint32_t rate = 44100) : m_handle(handle) {
        const RTP_AUD_FMT host{rate, 2, 16};
        EXPECT_EQ(rtp_ses_dev_SetHostFormat(handle, &host), RTP_SES_OK);
        EXPECT_EQ(rtp_ses_dev_PrepareStart(handle), RTP_SES_OK);
        const RTP_SES_DEV_AUDIO_FORMAT device{rate, 2, RTP_SES_DEV_PCM_INT16};
        EXPECT_EQ(rtp_ses_dev_SetCaptureFormat(handle, device), RTP_SES_OK);
        EXPECT_EQ(rtp_ses_dev_SetRenderFormat(handle, device), RTP_SES_OK);
        EXPECT_EQ(rtp_ses_dev_SetRecordFormat(handle, &host), RTP_SES_OK);
        main.assign(kFrames * 2, 0);
        record.assign(kFrames * 2, 0);
        capture.assign(kFrames * 2, 0);
    }

    /** One capture and render call; returns the render call's result. */
    uint32_t cycle() {
        EXPECT_EQ(rtp_ses_dev_CaptureCallback(
                      m_handle, reinterpret_cast<const unsigned char*>(capture.data()), kFrames),
                  0u);
        RTP_SES_DEV_RENDER_BUF buf{};
        buf.main = reinterpret_cast<unsigned char*>(main.data());
        buf.record = reinterpret_cast<unsigned char*>(record.data());
        buf.frames = kFrames;
        const uint32_t result = rtp_ses_dev_RenderCallback(m_handle, &buf);
        record_frames = buf.record_frames;
        return result;
    }

    /** The largest magnitude in the last main output block. */
    int main_peak() const {
        int peak = 0;
        for (int16_t s : main) {
            peak = std::max(peak, std::abs(int{s}));
        }
        return peak;
    }

    /** What the next cycles capture: interleaved stereo, kFrames frames (silence unless a test writes it). */
    std::vector<int16_t> capture;
    std::vector<int16_t> main;
    std::vector<int16_t> record;
    uint32_t record_frames = 0;

private:
    RTP_SES_CTX* m_handle;
};

/** A fresh temporary folder, removed with everything in it, that tests write files into. */
class MediaTempDir : public veltrano_test::TempFolder {
public:
    MediaTempDir() : TempFolder("veltrano-media") { EXPECT_TRUE(made()); }

    /** Writes `bytes` into `name` below the folder and returns the file's path. */
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const std::filesystem::path file = path() / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
};

/** Recording errors reported through notify_recordingerror. */
struct RecErrorRecorder {
    std::mutex mutex;
    std::vector<int32_t> codes;

    static void on_error(void* user, int32_t code) {
        auto* self = static_cast<RecErrorRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(code);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return codes.size();
    }
    /** Callbacks that report recording errors to this recorder and nothing else. */
    static RTP_SES_NOTIFYFUNCS table() {
        RTP_SES_NOTIFYFUNCS funcs{};
        funcs.notify_recordingerror = on_error;
        return funcs;
    }
};

}  // namespace veltrano_test
