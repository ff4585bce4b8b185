// One audio cycle in direct mode: the captured block runs through the capture mixer and out to every
// peer, then the render mixer takes the peers, the player and the alarms and fills the driver's
// outputs. Runs on the driver's I/O thread with the session lock held; nothing here allocates beyond
// what the graph's nodes do, blocks on anything but node locks, or touches files.

#include "rtp_ses_dev_internal.h"

#include <vt_audio_level_tables.h>

#include <algorithm>
#include <cstring>
#include <limits>

using VTAudio::IntType;

namespace {

constexpr uint32_t kSendGranule = 16;  // peers are sent whole multiples of this many frames
constexpr uint32_t kRefillFreeBytes = 65536;
constexpr size_t kAlarmFrameBytes = 4;  // 16-bit stereo

// The engine stores levels up to RTP_SES_DEV_LEVEL_MAX only, but an alarm keeps any byte it is given:
// no level plays louder than the faders' top.
double level(uint8_t v) {
    return Volume::_voltable[std::min(v, RTP_SES_DEV_LEVEL_MAX)];
}

// A slot's callbacks and argument are stored by the sessions' threads, each in one atomic store and
// some outside the session lock, so the cycle loads them atomically too.
template <typename T>
T load_slot(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

bool is_rendering(RTP_SES_DEV_PEER& p) {
    const RTP_SES_DEV_PEER_CB render = load_slot(p.render_cb);
    return render != nullptr && render != rtp_ses_dev_idle_render;
}

bool is_capturing(RTP_SES_DEV_PEER& p) {
    const RTP_SES_DEV_PEER_CB capture = load_slot(p.capture_cb);
    return capture != nullptr && capture != rtp_ses_dev_idle_capture;
}

int device_id(const RTP_SES_DEV_OBJ* dev, size_t k) {
    return static_cast<int>(dev->dev_id_base + k);
}

unsigned int pcm_bytes(size_t ch, size_t frames, IntType type) {
    return static_cast<unsigned int>(ch * frames * VTAudio::bytes_of(type));
}

// Empties a node the cycle leaves unused. One that is empty already (stereo, no delay) stays as it
// is, so an idle node costs no lock.
void empty_node(VTAudio::IVTAudioIO& node) {
    if (node.get_sample() != 0 || node.get_ch() != 2 || node.get_delay() != 0) {
        node.clear(2, 0);
    }
}

// Folds a volume node's last-run extremes into a meter pair and clears them.
void fold_meter(VTAudio::IVTAudioVolume& v, int16_t* min, int16_t* max) {
    for (size_t c = 0; c < 2; ++c) {
        min[c] = std::min(min[c], rtp_ses_dev_peak_value(v.peak_min[c]));
        max[c] = std::max(max[c], rtp_ses_dev_peak_value(v.peak_max[c]));
        v.peak_min[c] = 0.0;
        v.peak_max[c] = 0.0;
    }
}

// The monitor meter sums the own signal's and the player's readings, clamped to 16 bits.
void fold_monitor_meter(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws) {
    int16_t own_min[2] = {0, 0};
    int16_t own_max[2] = {0, 0};
    int16_t audf_min[2] = {0, 0};
    int16_t audf_max[2] = {0, 0};
    if (dev->input_monitor != 0) {
        fold_meter(*ws->vol_monitor_node, own_min, own_max);
    }
    fold_meter(*ws->vol_monitor_audf_node, audf_min, audf_max);
    for (size_t c = 0; c < 2; ++c) {
        const auto lo = static_cast<int16_t>(std::clamp(own_min[c] + audf_min[c], -32768, 32767));
        const auto hi = static_cast<int16_t>(std::clamp(own_max[c] + audf_max[c], -32768, 32767));
        dev->peak_monitor.min[c] = std::min(dev->peak_monitor.min[c], lo);
        dev->peak_monitor.max[c] = std::max(dev->peak_monitor.max[c], hi);
    }
}

// A volume of the backing track while none plays waits at `level`, so a track that starts is not
// ramped in from an old one; `idle_level` remembers the last reset.
void reset_idle(VTAudio::VTAudioVolume& volume, double level, double& idle_level) {
    if (idle_level != level) {
        volume.reset(level);
        idle_level = level;
    }
}

// ---- capture ----

struct PeerCall {
    RTP_SES_DEV_OBJ* dev;
    size_t k;
};

void capture_pre_audfile(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws, size_t samples) {
    const double gain = level(dev->vol_player);
    RTP_SES_DEV_PLAYER* player = dev->audfile;
    if (player == nullptr) {
        if (ws->audf_delay_idle_level != gain) {
            for (const auto& v : ws->vol_audf_delay_node) {
                v->reset(gain);
            }
            ws->audf_delay_idle_level = gain;
        }
        return;
    }
    ws->audf_delay_idle_level = std::numeric_limits<double>::quiet_NaN();
    const IntType type = rtp_ses_dev_type_of_bits(player->bits);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        if (!is_capturing(dev->peer[k])) {
            continue;
        }
        ws->vol_audf_delay_node[k]->set_volume(gain);
        ws->audf_delay_in[k]->set_samplerate(player->rate);
        const PeerCall call{dev, k};
        ws->audf_delay_in[k]->push_interleaved_data(
            player->channels, samples, type, [call](void* buf, size_t ch, size_t n, IntType t) {
                RTP_SES_DEV_PLAYER* p = call.dev->audfile;
                if (p->getdelayeddata != nullptr) {
                    // A failed read leaves the zeros the node wrote: silence goes out.
                    p->getdelayeddata(p->obj, static_cast<uint32_t>(call.k), static_cast<unsigned char*>(buf),
                                      pcm_bytes(ch, n, t));
                }
            });
    }
}

void capture_post_rtp(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws) {
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        RTP_SES_DEV_PEER& p = dev->peer[k];
        VTAudio::VTAudioOutput& out = *ws->rtp_out[k];
        if (!is_capturing(p)) {
            empty_node(out);  // nothing piles up for a peer that takes nothing
            continue;
        }
        out.set_samplerate(p.send_fmt.rate);
        const PeerCall call{dev, k};
        out.pop_interleaved_data(
            p.send_fmt.channels, out.get_sample(), rtp_ses_dev_type_of_bits(p.send_fmt.bits),
            [](size_t n) { return n & ~static_cast<size_t>(kSendGranule - 1); },
            [call](void* buf, size_t ch, size_t n, IntType t) {
                RTP_SES_DEV_PEER& peer = call.dev->peer[call.k];
                load_slot(peer.capture_cb)(device_id(call.dev, call.k), load_slot(peer.cb_arg),
                                           static_cast<unsigned char*>(buf), pcm_bytes(ch, n, t));
            });
    }
}

// ---- render ----

void render_pre_audfile(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws, size_t frames) {
    const double gain = level(dev->vol_player);
    RTP_SES_DEV_PLAYER* player = dev->audfile;
    if (player == nullptr) {
        reset_idle(*ws->vol_audf_node, gain, ws->audf_idle_level);
        return;
    }
    ws->audf_idle_level = std::numeric_limits<double>::quiet_NaN();
    ws->vol_audf_node->set_volume(gain);
    ws->audf_in->set_samplerate(player->rate);
    ws->audf_in->push_interleaved_data(
        player->channels, frames, rtp_ses_dev_type_of_bits(player->bits),
        [dev](void* buf, size_t ch, size_t n, IntType t) {
            RTP_SES_DEV_PLAYER* p = dev->audfile;
            if (p->getpcmdata == nullptr) {
                return;
            }
            const int r = p->getpcmdata(p->obj, static_cast<unsigned char*>(buf), pcm_bytes(ch, n, t));
            if (r != 0 && r != -5) {
                return;  // end of file or an error: no refill
            }
            uint32_t free_bytes = 0;
            if (p->calcfreesize != nullptr && p->calcfreesize(p->obj, &free_bytes) == 0 &&
                free_bytes >= kRefillFreeBytes && dev->notify_refill != nullptr) {
                dev->notify_refill(dev);
            }
        });
}

void render_pre_alarm(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws, size_t frames) {
    for (size_t a = 0; a < RTP_SES_DEV_ALARM_NUM; ++a) {
        RTP_SES_DEV_ALARM& alarm = dev->alarm[a];
        if (alarm.pos == nullptr) {
            continue;
        }
        ws->vol_alarm_node[a]->set_volume(level(alarm.volume));
        ws->alarm_in[a]->set_samplerate(dev->host_fmt.rate);
        RTP_SES_DEV_ALARM* sound = &alarm;
        ws->alarm_in[a]->push_interleaved_data(
            2, frames, VTAudio::INT16, [sound](void* buf, size_t /*ch*/, size_t n, IntType /*t*/) {
                if (sound->pos == nullptr) {
                    return;
                }
                const auto left = static_cast<size_t>(sound->end - sound->pos) / kAlarmFrameBytes;
                const size_t copied = std::min(left, n) * kAlarmFrameBytes;
                std::memcpy(buf, sound->pos, copied);
                sound->pos += copied;
                if (sound->pos + kAlarmFrameBytes > sound->end) {
                    sound->pos = nullptr;  // played out
                }
            });
    }
}

double fade_factor(RTP_SES_DEV_PEER& p) {
    if (p.fade_gain < 1.0) {
        // Signed difference: a start tick slightly ahead of now counts as complete, as does a wrap.
        const auto elapsed = static_cast<int32_t>(rtp_md_get_tick() - p.fade_start);
        const double g = elapsed / static_cast<double>(RTP_SES_DEV_FADE_MS);
        p.fade_gain = g < 0.0 ? 1.0 : std::min(g, 1.0);
    }
    return p.fade_gain;
}

// Every peer's datagrams are read after the capture run has sent to all of them and before any is
// rendered: a partner in this process is heard in the same cycle, whichever slot it has.
void receive_peers(RTP_SES_DEV_OBJ* dev) {
    for (RTP_SES_DEV_PEER& p : dev->peer) {
        // Loaded once: the session's thread may clear it at any time.
        const RTP_SES_DEV_PEER_RECEIVE_CB receive = load_slot(p.receive_cb);
        if (receive != nullptr) {
            receive(load_slot(p.cb_arg));
        }
    }
}

void render_pre_rtp(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws, size_t frames) {
    receive_peers(dev);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        RTP_SES_DEV_PEER& p = dev->peer[k];
        if (!is_rendering(p)) {
            continue;
        }
        ws->rtp_in[k]->set_samplerate(p.recv_fmt.rate);
        const double gain = level(dev->vol_member[k]) * fade_factor(p);
        ws->vol_rtp_node[k]->set_volume(0, Panpot::left(dev->pan_member[k]) * gain);
        ws->vol_rtp_node[k]->set_volume(1, Panpot::right(dev->pan_member[k]) * gain);
        // A reader in doubles at the mixer's rate hands the received samples over as they are kept: no
        // rounding to 16 bits and back. A converting input keeps the PCM it was built for. The reader is
        // loaded once, as the session thread may clear it at any time.
        const RTP_SES_DEV_PEER_DOUBLES_CB doubles = load_slot(p.render_doubles_cb);
        if (doubles != nullptr && !ws->rtp_in[k]->has_converter()) {
            ws->rtp_in[k]->push_interleaved_data(p.recv_fmt.channels, frames, IntType::FLOAT64,
                                                 [&p, doubles](void* buf, size_t ch, size_t n, IntType) {
                                                     doubles(load_slot(p.cb_arg), static_cast<double*>(buf),
                                                             static_cast<unsigned int>(ch),
                                                             static_cast<unsigned int>(n));
                                                 });
            continue;
        }
        const PeerCall call{dev, k};
        ws->rtp_in[k]->push_interleaved_data(
            p.recv_fmt.channels, frames, rtp_ses_dev_type_of_bits(p.recv_fmt.bits),
            [call](void* buf, size_t ch, size_t n, IntType t) {
                RTP_SES_DEV_PEER& peer = call.dev->peer[call.k];
                load_slot(peer.render_cb)(device_id(call.dev, call.k), load_slot(peer.cb_arg),
                                          static_cast<unsigned char*>(buf), pcm_bytes(ch, n, t));
            });
    }
}

void append_delay_logs(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws) {
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        RTP_SES_DEV_PEER& p = dev->peer[k];
        if (!is_rendering(p) || p.recv_fmt.rate == 0) {
            continue;
        }
        const int64_t samples =
            dev->read_peer_delay != nullptr ? dev->read_peer_delay(load_slot(p.cb_arg)) : 0;
        uint32_t& w = ws->delay_log_write[k];
        ws->delay_log[k][w] = static_cast<int32_t>(samples * 1000 / p.recv_fmt.rate);
        w = (w + 1) % RTP_SES_DEV_DELAY_LOG_SIZE;
    }
}

void pop_render_output(VTAudio::IVTAudioIO& node, unsigned char* dst, const RTP_SES_DEV_PCM_FMT& fmt,
                       uint32_t frames) {
    if (dst == nullptr) {
        empty_node(node);
        return;
    }
    node.pop_interleaved_data(dst, fmt.channels, frames, rtp_ses_dev_type_of_pcm(fmt.type));
}

void pop_record_output(RTP_SES_DEV_WORKSPACE* ws, RTP_SES_DEV_RENDER_BUF* buf) {
    const RTP_AUD_FMT& fmt = ws->record_fmt;
    if (buf->record == nullptr || fmt.channels == 0) {
        empty_node(*ws->rec_out);
        return;
    }
    // Nothing delivered this cycle must read as nothing, not as the previous cycle's count.
    buf->record_frames = 0;
    ws->rec_out->pop_interleaved_data(fmt.channels, buf->frames, rtp_ses_dev_type_of_bits(fmt.bits), nullptr,
                                      [buf](void* pcm, size_t ch, size_t n, IntType t) {
                                          std::memcpy(buf->record, pcm, pcm_bytes(ch, n, t));
                                          buf->record_frames = static_cast<uint32_t>(n);
                                      });
}

bool frames_ok(uint32_t frames) {
    return frames >= 1 && frames <= RTP_SES_DEV_MAX_FRAMES;
}

}  // namespace

void rtp_ses_dev_do_capture_process(RTP_SES_DEV_OBJ* dev, size_t samples) {
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    ws->vol_capture_node->set_volume(level(dev->vol_capture));
    capture_pre_audfile(dev, ws, samples);
    ws->cap_in->set_mono(dev->input_mono != 0);
    const uint8_t amount = std::min(dev->reverb_amount, ReverbEffect::kMaxAmount);
    if (amount != ws->reverb_sent) {
        ws->reverb->set_amount(amount);
        ws->reverb_sent = amount;
    }
    // Set by the engine thread when a join's time limit starts or ends.
    const bool muted = dev->send_mute != nullptr && dev->send_mute->load(std::memory_order_relaxed) == 1;
    ws->send_mute_node->set_volume(muted ? 0.0 : 1.0);
    // A peer that takes nothing has its node emptied after the run: nothing is mixed for it.
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        ws->cap_mixer->set_output_wanted(rtp_ses_dev_graph::kCapOutRtp0 + k, is_capturing(dev->peer[k]));
    }
    ws->manager.do_capture_process(samples);
    fold_meter(*ws->vol_capture_node, dev->peak_capture.min, dev->peak_capture.max);
    capture_post_rtp(dev, ws);
}

void rtp_ses_dev_do_render_process(RTP_SES_DEV_OBJ* dev, size_t frames, const RTP_SES_DEV_RENDER_BUF* taken) {
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    // A separate output without a driver buffer is emptied after the run: nothing is mixed for it.
    ws->ren_mixer->set_output_wanted(rtp_ses_dev_graph::kRenOutThroughMonitor,
                                     taken == nullptr || taken->monitor != nullptr);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        ws->ren_mixer->set_output_wanted(rtp_ses_dev_graph::kRenOutThroughRtp0 + k,
                                         taken == nullptr || taken->peer[k] != nullptr);
    }
    // The connectors to and from a linked room carry nothing while it takes or gives no audio: the
    // members' mix reaches only the linked room's stream, and its audio only the members' streams.
    RTP_SES_DEV_PEER& linked = dev->peer[RTP_SES_DEV_LINKED_PEER];
    ws->ren_mixer->set_output_wanted(rtp_ses_dev_graph::kRenOutConnRtp, is_capturing(linked));
    ws->ren_mixer->set_output_wanted(rtp_ses_dev_graph::kRenOutConnRoomcon, is_rendering(linked));
    // Nothing is mixed for the recording while no one takes it. Its volume then stays settled at the
    // master level, where running would have brought it, so a recording starts at that level.
    const bool recording = taken == nullptr || (taken->record != nullptr && ws->record_fmt.channels != 0);
    ws->ren_mixer->set_output_wanted(rtp_ses_dev_graph::kRenOutRecord, recording);
    render_pre_audfile(dev, ws, frames);
    ws->vol_master_node->set_volume(level(dev->vol_master));
    if (recording) {
        ws->vol_record_node->set_volume(level(dev->vol_master));
    } else {
        ws->vol_record_node->reset(level(dev->vol_master));
    }

    const double left = Panpot::left(dev->pan_own);
    const double right = Panpot::right(dev->pan_own);
    const double monitor = level(dev->vol_monitor);
    // The monitor meter reads the own input only while it is monitored.
    ws->vol_monitor_node->set_metered(dev->input_monitor != 0);
    if (dev->input_monitor != 0) {
        ws->vol_monitor_node->set_volume(0, monitor * left);
        ws->vol_monitor_node->set_volume(1, monitor * right);
        ws->monitor_switch->set_volume(1.0);
    } else {
        // Unity towards record and monitor, closed towards the main output.
        ws->vol_monitor_node->set_volume(1.0);
        ws->monitor_switch->set_volume(0.0);
    }
    if (dev->audfile != nullptr) {
        ws->vol_monitor_audf_node->set_volume(0, left * monitor);
        ws->vol_monitor_audf_node->set_volume(1, right * monitor);
        ws->monitor_audf_idle_level = std::numeric_limits<double>::quiet_NaN();
    } else {
        reset_idle(*ws->vol_monitor_audf_node, 0.0, ws->monitor_audf_idle_level);
    }

    size_t delay_ms = 0;
    if (dev->input_delay != 0) {
        const uint32_t interval =
            dev->delay_funcs.get_interval != nullptr ? dev->delay_funcs.get_interval() : 0;
        delay_ms = dev->input_delay > interval ? dev->input_delay - interval : 0;
    }
    ws->conn_monitor->set_delay(delay_ms);

    render_pre_alarm(dev, ws, frames);
    render_pre_rtp(dev, ws, frames);
    ws->manager.do_render_process(frames);

    if (dev->audfile != nullptr) {
        fold_meter(*ws->vol_audf_node, dev->peak_player.min, dev->peak_player.max);
    }
    fold_meter(*ws->vol_master_node, dev->peak_master.min, dev->peak_master.max);
    fold_monitor_meter(dev, ws);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        if (is_rendering(dev->peer[k])) {
            fold_meter(*ws->vol_rtp_node[k], dev->peak_member_min[k], dev->peak_member_max[k]);
        }
    }
    append_delay_logs(dev, ws);
}

int rtp_ses_dev_capture_callback(RTP_SES_DEV_OBJ* dev, const unsigned char* pcm, uint32_t frames) {
    if (dev == nullptr || pcm == nullptr || !frames_ok(frames)) {
        return -1;
    }
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    if (ws != nullptr && ws->mode == 1) {
        return rtp_ses_dev_queue_capture(ws, pcm, frames);
    }
    RtpSesDevLockGuard guard(dev->lock);
    ws = dev->workspace;
    if (ws == nullptr) {
        return -1;
    }
    if (ws->mode == 2) {
        rtp_ses_dev_direct_capture(ws, pcm, frames);
        return 0;
    }
    ws->cap_in->push_interleaved_data(pcm, ws->capture_fmt.channels, frames,
                                      rtp_ses_dev_type_of_pcm(ws->capture_fmt.type));
    rtp_ses_dev_do_capture_process(dev, ws->cap_in->get_sample());
    return 0;
}

int rtp_ses_dev_render_callback(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_RENDER_BUF* buf) {
    if (dev == nullptr || buf == nullptr || !frames_ok(buf->frames)) {
        return -1;
    }
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    if (ws != nullptr && ws->mode == 1) {
        return rtp_ses_dev_queue_render(ws, buf);
    }
    RtpSesDevLockGuard guard(dev->lock);
    ws = dev->workspace;
    if (ws == nullptr) {
        return -1;
    }
    if (ws->mode == 2) {
        rtp_ses_dev_direct_render(dev, ws, buf);
    } else {
        rtp_ses_dev_do_render_process(dev, buf->frames, buf);
    }
    rtp_ses_dev_pop_outputs(ws, buf);
    return 0;
}

void rtp_ses_dev_pop_outputs(RTP_SES_DEV_WORKSPACE* ws, RTP_SES_DEV_RENDER_BUF* buf) {
    pop_render_output(*ws->ren_out, buf->main, ws->render_fmt, buf->frames);
    pop_record_output(ws, buf);
    pop_render_output(*ws->through_monitor_out, buf->monitor, ws->render_fmt, buf->frames);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        pop_render_output(*ws->through_rtp_out[k], buf->peer[k], ws->render_fmt, buf->frames);
    }
}
