#pragma once

// The workspace of a device object: its own mixer manager, every node of the session graph, the
// device formats and the per-peer delay logs. Built once by attach, fixed while audio runs.

#include "rtp_ses_dev.h"
#include "rtp_ses_dev_ring.h"

#include <reverb_effect.h>
#include <vt_audio_format.h>
#include <vt_audio_limiter.h>
#include <vt_audio_manager.h>
#include <vt_audio_nodes.h>
#include <vt_audio_volume.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

/** Capture or render device format as the workspace keeps it. */
struct RTP_SES_DEV_PCM_FMT {
    uint32_t type;
    uint32_t rate;
    uint64_t channels;
};

template <typename T>
using RtpSesDevPerPeer = std::array<std::shared_ptr<T>, RTP_SES_DEV_PEER_NUM>;
template <typename T>
using RtpSesDevPerAlarm = std::array<std::shared_ptr<T>, RTP_SES_DEV_ALARM_NUM>;

/** Queue mode: the worker thread and the byte rings between it and the driver's I/O thread. */
struct RTP_SES_DEV_QUEUE {
    static constexpr size_t kScratchBytes = 131072;
    static constexpr size_t kMaxBatchFrames = 4096;

    uint8_t thread_running = 0;  // changed only by mode selection
    std::atomic<uint8_t> thread_stop{0};
    // Moves at each write of the capture side and at the stop. The worker sleeps on it until it moves,
    // so a write made just before that sleep is never missed, and the driver's thread takes no lock.
    std::atomic<uint32_t> wakes{0};
    std::thread worker;
    std::mutex select_mutex;  // serialises mode selections; held, not the device lock, while joining
    std::array<unsigned char, kScratchBytes> scratch;  // written before it is read
    U8Queue<262144> capture;
    U8Queue<262144> main;
    U8Queue<131072> record;
    U8Queue<131072> monitor;
    std::array<U8Queue<131072>, RTP_SES_DEV_PEER_NUM> peer;

    void reset_rings() {
        capture.reset();
        main.reset();
        record.reset();
        monitor.reset();
        for (auto& ring : peer) {
            ring.reset();
        }
    }
};

/** RTP-direct mode: captured audio passes through a receive buffer that the render side drains. */
struct RTP_SES_DEV_DIRECT {
    static constexpr size_t kMaxFrames = 8192;

    int32_t buf = -1;  // receive buffer handle, negative when none
    std::shared_ptr<CaptureInput> in;
    VTAudio::VTAudioDataEigen data;
    std::array<std::array<double, kMaxFrames>, 2> channel{};
    std::array<double, 2 * kMaxFrames> interleaved{};
};

struct RTP_SES_DEV_WORKSPACE {
    // Read without the lock by the queue-mode callbacks.
    std::atomic<uint8_t> mode{0};
    RTP_SES_DEV_QUEUE queue;
    RTP_SES_DEV_DIRECT direct;

    // Inputs.
    std::shared_ptr<CaptureInput> cap_in;
    RtpSesDevPerPeer<VTAudio::VTAudioInput> rtp_in;
    std::shared_ptr<VTAudio::VTAudioInput> audf_in;
    RtpSesDevPerPeer<VTAudio::VTAudioInput> audf_delay_in;
    RtpSesDevPerAlarm<VTAudio::VTAudioInput> alarm_in;
    // Outputs.
    std::shared_ptr<VTAudio::VTAudioOutput> ren_out;
    std::shared_ptr<VTAudio::VTAudioOutput> rec_out;
    RtpSesDevPerPeer<VTAudio::VTAudioOutput> rtp_out;
    RtpSesDevPerPeer<VTAudio::VTAudioIO> through_rtp_out;
    std::shared_ptr<VTAudio::VTAudioIO> through_monitor_out;
    // Connectors between the two mixers.
    std::shared_ptr<VTAudio::VTAudioMonitorIO> conn_monitor;
    std::shared_ptr<VTAudio::VTAudioMonitorIO> conn_rtp;
    std::shared_ptr<VTAudio::VTAudioMonitorIO> conn_roomcon;
    // Volumes.
    std::shared_ptr<VTAudio::VTAudioVolume> vol_master_node;
    std::shared_ptr<VTAudio::VTAudioVolume> vol_record_node;
    std::shared_ptr<VTAudio::VTAudioVolume> vol_capture_node;
    std::shared_ptr<VTAudio::VTAudioVolume> vol_monitor_node;
    std::shared_ptr<VTAudio::VTAudioMuteVolume> monitor_switch;
    std::shared_ptr<VTAudio::VTAudioVolume> vol_monitor_audf_node;
    RtpSesDevPerPeer<VTAudio::VTAudioVolume> vol_rtp_node;
    std::shared_ptr<VTAudio::VTAudioVolume> vol_audf_node;
    RtpSesDevPerPeer<VTAudio::VTAudioVolume> vol_audf_delay_node;
    RtpSesDevPerAlarm<VTAudio::VTAudioVolume> vol_alarm_node;
    // The level the backing track's volumes were last reset to while no track plays (NaN: not since a
    // track played): nothing else moves them then, so a cycle resets them only when the level changed.
    double audf_delay_idle_level = std::numeric_limits<double>::quiet_NaN();
    double audf_idle_level = std::numeric_limits<double>::quiet_NaN();
    double monitor_audf_idle_level = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<VTAudio::VTAudioMuteVolume> send_mute_node;
    std::shared_ptr<VTAudio::VTAudioMuteVolume> route_mute;
    // Effects.
    std::shared_ptr<ReverbEffect> reverb;
    std::shared_ptr<VTAudio::VTAudioEffectLimiter> capture_limiter;
    std::shared_ptr<VTAudio::VTAudioEffectLimiter> render_limiter;
    uint8_t reverb_sent = 0;  // the amount the reverb node last received

    RTP_SES_DEV_PCM_FMT capture_fmt{};
    RTP_SES_DEV_PCM_FMT render_fmt{};
    RTP_AUD_FMT record_fmt{};

    std::array<std::array<int32_t, RTP_SES_DEV_DELAY_LOG_SIZE>, RTP_SES_DEV_PEER_NUM> delay_log{};
    std::array<uint32_t, RTP_SES_DEV_PEER_NUM> delay_log_write{};
    std::array<uint32_t, RTP_SES_DEV_PEER_NUM> delay_log_read{};

    // Declared last so it is destroyed first: the mixers go before the nodes they hold.
    VTAudio::VTAudioManager manager;
    // The manager's two mixers, which live as long as it does.
    VTAudio::VTAudioMixer* cap_mixer = nullptr;
    VTAudio::VTAudioMixer* ren_mixer = nullptr;
};

// Mixer slots of the session graph.
namespace rtp_ses_dev_graph {
inline constexpr size_t kCapInputs = 14;
inline constexpr size_t kCapOutputs = 12;
inline constexpr size_t kRenInputs = 19;
inline constexpr size_t kRenOutputs = 16;

inline constexpr size_t kCapInOwn = 0;
inline constexpr size_t kCapInConnRtp = 1;
inline constexpr size_t kCapInConnRoomcon = 2;
inline constexpr size_t kCapInAudfDelay0 = 3;
inline constexpr size_t kCapOutConnMonitor = 0;
inline constexpr size_t kCapOutRtp0 = 1;

inline constexpr size_t kRenInConnMonitor = 0;
inline constexpr size_t kRenInAudf = 1;
inline constexpr size_t kRenInRtp0 = 2;
inline constexpr size_t kRenInAlarm0 = 13;
inline constexpr size_t kRenOutMain = 0;
inline constexpr size_t kRenOutRecord = 1;
inline constexpr size_t kRenOutConnRtp = 2;
inline constexpr size_t kRenOutConnRoomcon = 3;
inline constexpr size_t kRenOutThroughRtp0 = 4;
inline constexpr size_t kRenOutThroughMonitor = 15;

inline constexpr unsigned int kDefaultRate = 48000;
inline constexpr size_t kRampSetting = 2;
inline constexpr unsigned long kCaptureLookahead = 2;
inline constexpr unsigned long kRenderLookahead = 8;
}  // namespace rtp_ses_dev_graph

/** Builds the graph in a new workspace; null when memory cannot be obtained. Caller holds the lock. */
RTP_SES_DEV_WORKSPACE* rtp_ses_dev_build_workspace(const RTP_SES_DEV_OBJ* dev);
/** Empties the three connectors (two channels, nothing buffered). */
void rtp_ses_dev_clear_connectors(RTP_SES_DEV_WORKSPACE* ws);

/** The framework's integer type for a format given in bits (16, 24, 32; NONE for others). */
VTAudio::IntType rtp_ses_dev_type_of_bits(uint8_t bits);
/** The framework's integer type of a device PCM type (NONE above 4). */
VTAudio::IntType rtp_ses_dev_type_of_pcm(uint32_t type);

/** Per-cycle routines of direct mode, run with the session lock held. `taken`: the driver's buffers
 *  of this cycle, whose missing separate outputs need not be mixed; null when every output is taken. */
void rtp_ses_dev_do_capture_process(RTP_SES_DEV_OBJ* dev, size_t samples);
void rtp_ses_dev_do_render_process(RTP_SES_DEV_OBJ* dev, size_t frames, const RTP_SES_DEV_RENDER_BUF* taken);

/** Mode selection (0 direct, 1 queue, 2 RTP-direct); the caller must NOT hold the session lock, since
 *  leaving queue mode joins the worker, which takes that lock. 0, or -1 for no workspace. */
int rtp_ses_dev_select_mode(RTP_SES_DEV_OBJ* dev, uint8_t mode);
/** Creates (true) or removes (false) the RTP-direct receive buffer and input. Caller holds the lock. */
void rtp_ses_dev_set_queue_mode(RTP_SES_DEV_OBJ* dev, bool rtp_direct);
/** Frames one worker batch takes from `used` capture-ring bytes of `frame_bytes`-byte frames. */
size_t rtp_ses_dev_queue_batch_frames(size_t used, size_t frame_bytes);
/** The callbacks' per-mode bodies, after the argument checks. Queue mode: no lock; RTP-direct: lock held. */
int rtp_ses_dev_queue_capture(RTP_SES_DEV_WORKSPACE* ws, const unsigned char* pcm, uint32_t frames);
int rtp_ses_dev_queue_render(RTP_SES_DEV_WORKSPACE* ws, RTP_SES_DEV_RENDER_BUF* buf);
void rtp_ses_dev_direct_capture(RTP_SES_DEV_WORKSPACE* ws, const unsigned char* pcm, uint32_t frames);
void rtp_ses_dev_direct_render(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws,
                               const RTP_SES_DEV_RENDER_BUF* buf);
/** Fills the driver's buffers from the render graph as direct mode does. Lock held. */
void rtp_ses_dev_pop_outputs(RTP_SES_DEV_WORKSPACE* ws, RTP_SES_DEV_RENDER_BUF* buf);

/** A meter reading of one volume node channel: above 1.0 gives 32767, else max(v, -1) x 32767 truncated. */
int16_t rtp_ses_dev_peak_value(double v);

/** Session-lock guard; does nothing for a null lock. */
class RtpSesDevLockGuard {
public:
    explicit RtpSesDevLockGuard(RTP_MD_LOCK lock) : m_lock(lock) {
        if (m_lock != nullptr) {
            rtp_md_lock(m_lock);
        }
    }
    ~RtpSesDevLockGuard() {
        if (m_lock != nullptr) {
            rtp_md_unlock(m_lock);
        }
    }
    RtpSesDevLockGuard(const RtpSesDevLockGuard&) = delete;
    RtpSesDevLockGuard& operator=(const RtpSesDevLockGuard&) = delete;
    RtpSesDevLockGuard(RtpSesDevLockGuard&&) = delete;
    RtpSesDevLockGuard& operator=(RtpSesDevLockGuard&&) = delete;

private:
    RTP_MD_LOCK m_lock;
};
