#pragma once

// Test stand-ins for the two neighbours of the device object: the driver's shared-memory I/O thread
// (formats first, then per cycle capture, render and the recording hand-over) and the members' audio
// sessions (synthetic received audio, a record of what each is sent).

#include <rtp_ses_dev.h>
#include <rtp_ses_dev_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace rtp_ses_dev_test {

inline constexpr uint32_t kRate = 48000;

/** A member's audio session: delivers a DC level as 16-bit stereo and keeps what it is sent. */
struct TestPeer {
    double recv_level = 0.0;
    int32_t delay_samples = 0;
    int last_render_device = -1;
    size_t doubles_reads = 0;
    int last_capture_device = -1;
    size_t send_calls = 0;
    size_t send_bytes_total = 0;
    std::vector<int16_t> last_send;
};

inline int peer_render(int device, void* arg, unsigned char* pcm, unsigned int bytes) {
    auto* peer = static_cast<TestPeer*>(arg);
    peer->last_render_device = device;
    const auto v = static_cast<int16_t>(peer->recv_level * 32767.0);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        std::memcpy(pcm + i, &v, 2);
    }
    return 0;
}

/** The same level unrounded, as a session's doubles reader hands it over. */
inline int peer_render_doubles(void* arg, double* frames, unsigned int channels, unsigned int count) {
    auto* peer = static_cast<TestPeer*>(arg);
    ++peer->doubles_reads;
    std::fill(frames, frames + static_cast<size_t>(channels) * count, peer->recv_level);
    return 0;
}

inline int peer_capture(int device, void* arg, unsigned char* pcm, unsigned int bytes) {
    auto* peer = static_cast<TestPeer*>(arg);
    peer->last_capture_device = device;
    ++peer->send_calls;
    peer->send_bytes_total += bytes;
    peer->last_send.resize(bytes / 2);
    std::memcpy(peer->last_send.data(), pcm, bytes / 2 * 2);
    return 0;
}

inline int32_t peer_delay(void* arg) {
    return static_cast<TestPeer*>(arg)->delay_samples;
}

inline std::atomic<uint32_t> g_interval_ms{0};
inline uint32_t test_interval() {
    return g_interval_ms.load();
}

template <typename T>
double peak_of(const std::vector<T>& v, double scale) {
    double m = 0.0;
    for (const T& s : v) {
        m = std::max(m, std::fabs(static_cast<double>(s) / scale));
    }
    return m;
}

/**
 * Plays the driver's I/O thread for one device object: capture and render 2-channel 64-bit float at
 * 48 kHz, record 16-bit stereo at 48 kHz. Cycles run on a thread of their own and are joined.
 */
class TestDriver {
public:
    explicit TestDriver(uint32_t instance = 0) {
        ok = rtp_ses_dev_setup(&dev, instance, &send_mute) == 0;
        dev.host_fmt.rate = kRate;
        dev.read_peer_delay = peer_delay;
        dev.delay_funcs.get_interval = test_interval;
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            dev.peer[k].cb_arg = &peers[k];
        }
    }
    ~TestDriver() { rtp_ses_dev_release(&dev); }
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;
    TestDriver(TestDriver&&) = delete;
    TestDriver& operator=(TestDriver&&) = delete;

    /** Opens slot k as the engine does: formats at `rate`, fade from `fade_gain`, prepare, then the
     *  callbacks. */
    void open_peer(size_t k, bool render = true, bool capture = true, double fade_gain = 1.0,
                   uint32_t rate = kRate) {
        RTP_SES_DEV_PEER& p = dev.peer[k];
        p.recv_fmt = RTP_AUD_FMT{rate, 2, 16};
        p.send_fmt = RTP_AUD_FMT{rate, 2, 16};
        p.fade_gain = fade_gain;
        p.fade_start = rtp_md_get_tick();
        rtp_ses_dev_prepare_session(&dev, static_cast<uint32_t>(k));
        if (render) {
            p.render_cb = peer_render;
        }
        if (capture) {
            p.capture_cb = peer_capture;
        }
    }

    void set_formats() {
        const RTP_SES_DEV_AUDIO_FORMAT device{kRate, 2, RTP_SES_DEV_PCM_FLOAT64};
        rtp_ses_dev_set_capture_format(&dev, device);
        rtp_ses_dev_set_render_format(&dev, device);
        const RTP_AUD_FMT record_format{kRate, 2, 16};
        rtp_ses_dev_set_record_format(&dev, &record_format);
    }

    /** One cycle: capture `frames` of the own level, render every output, take the recording. */
    void cycle(uint32_t frames) {
        const uint32_t captured = capture_frames != 0 ? capture_frames : frames;
        input.assign(captured * 2, own_level);
        capture_result = rtp_ses_dev_capture_callback(
            &dev, reinterpret_cast<const unsigned char*>(input.data()), captured);
        main.assign(frames * 2, 0.0);
        monitor.assign(frames * 2, 0.0);
        record.assign(frames * 2, 0);
        RTP_SES_DEV_RENDER_BUF buf{};
        buf.main = reinterpret_cast<unsigned char*>(main.data());
        buf.monitor = reinterpret_cast<unsigned char*>(monitor.data());
        buf.record = want_record ? reinterpret_cast<unsigned char*>(record.data()) : nullptr;
        buf.record_frames = 0xFFFFFFFFu;
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            through[k].assign(frames * 2, 0.0);
            buf.peer[k] = reinterpret_cast<unsigned char*>(through[k].data());
        }
        buf.frames = frames;
        render_result = rtp_ses_dev_render_callback(&dev, &buf);
        // The recording hand-over: the driver passes on what the call delivered.
        record_frames = buf.record_frames;
        if (want_record) {
            recording.insert(recording.end(), record.begin(),
                             record.begin() + 2 * std::min(record_frames, frames));
        }
    }

    /** Formats, then `cycles` cycles, on a thread of its own; returns after joining it. */
    void run(size_t cycles, uint32_t frames) {
        std::thread io([this, cycles, frames] {
            if (!formats_set) {
                set_formats();
                formats_set = true;
            }
            for (size_t i = 0; i < cycles; ++i) {
                cycle(frames);
            }
        });
        io.join();
    }

    RTP_SES_DEV_OBJ dev{};
    bool ok = false;
    bool formats_set = false;
    std::atomic<uint8_t> send_mute{0};
    TestPeer peers[RTP_SES_DEV_PEER_NUM];
    double own_level = 0.0;
    // Frames per capture call when the capture clock differs from the render clock; 0: as rendered.
    uint32_t capture_frames = 0;
    bool want_record = true;
    int capture_result = 0;
    int render_result = 0;
    uint32_t record_frames = 0;
    std::vector<double> input;
    std::vector<double> main;
    std::vector<double> monitor;
    std::vector<int16_t> record;
    std::vector<int16_t> recording;
    std::vector<double> through[RTP_SES_DEV_PEER_NUM];
};

}  // namespace rtp_ses_dev_test
