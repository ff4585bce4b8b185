// Device formats: the three setters of the driver's I/O thread and the size functions.

#include "rtp_ses_dev_internal.h"

#include <algorithm>

namespace {

constexpr uint32_t kLastPcmType = RTP_SES_DEV_PCM_FLOAT64;

}  // namespace

VTAudio::IntType rtp_ses_dev_type_of_bits(uint8_t bits) {
    switch (bits / 8) {
        case 2:
            return VTAudio::INT16;
        case 3:
            return VTAudio::INT24;
        case 4:
            return VTAudio::INT32;
        default:
            return VTAudio::NONE;
    }
}

VTAudio::IntType rtp_ses_dev_type_of_pcm(uint32_t type) {
    return type <= kLastPcmType ? static_cast<VTAudio::IntType>(type) : VTAudio::NONE;
}

uint32_t rtp_ses_dev_GetSampleSizeByte(RTP_SES_DEV_PCM_TYPE type) {
    return static_cast<uint32_t>(VTAudio::bytes_of(rtp_ses_dev_type_of_pcm(type)));
}

uint32_t rtp_ses_dev_GetSampleSizeBit(RTP_SES_DEV_PCM_TYPE type) {
    return rtp_ses_dev_GetSampleSizeByte(type) * 8;
}

uint32_t rtp_ses_dev_GetFrameSizeByte(const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return fmt.channels * rtp_ses_dev_GetSampleSizeByte(fmt.type);
}

uint32_t rtp_ses_dev_GetFrameSizeBit(const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return rtp_ses_dev_GetFrameSizeByte(fmt) * 8;
}

namespace {

// The setters' common frame: a workspace to work on, under the session lock.
template <typename Fn>
void with_workspace(RTP_SES_DEV_OBJ* dev, Fn fn) {
    if (dev == nullptr) {
        return;
    }
    RtpSesDevLockGuard guard(dev->lock);
    if (dev->workspace != nullptr) {
        fn(*dev->workspace);
    }
}

// In RTP-direct mode the receive buffer and its input are rebuilt for the new formats.
void rebuild_direct_path(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_WORKSPACE& ws) {
    if (ws.mode == 2) {
        rtp_ses_dev_set_queue_mode(dev, false);
        rtp_ses_dev_set_queue_mode(dev, true);
    }
}

RTP_SES_DEV_PCM_FMT stored(const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return RTP_SES_DEV_PCM_FMT{fmt.type, fmt.rate, fmt.channels};
}

}  // namespace

void rtp_ses_dev_set_capture_format(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    with_workspace(dev, [dev, &fmt](RTP_SES_DEV_WORKSPACE& ws) {
        ws.capture_fmt = stored(fmt);
        ws.cap_in->set_samplerate(fmt.rate);
        rebuild_direct_path(dev, ws);
        rtp_ses_dev_clear_connectors(&ws);
        rtp_ses_dev_apply_formats(dev);
    });
}

void rtp_ses_dev_set_render_format(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    with_workspace(dev, [dev, &fmt](RTP_SES_DEV_WORKSPACE& ws) {
        ws.render_fmt = stored(fmt);
        // The render rate is the mixer rate.
        ws.manager.set_samplerate(fmt.rate);
        ws.ren_out->set_samplerate(fmt.rate);
        for (const auto& node : ws.through_rtp_out) {
            node->set_samplerate(fmt.rate);
        }
        ws.through_monitor_out->set_samplerate(fmt.rate);
        ws.reverb->set_samplerate(fmt.rate);
        VTAudio::set_limiter_param(ws.capture_limiter, fmt.rate, rtp_ses_dev_graph::kCaptureLookahead);
        VTAudio::set_limiter_param(ws.render_limiter, fmt.rate, rtp_ses_dev_graph::kRenderLookahead);
        rebuild_direct_path(dev, ws);
        rtp_ses_dev_clear_connectors(&ws);
        rtp_ses_dev_apply_formats(dev);
    });
}

void rtp_ses_dev_set_record_format(RTP_SES_DEV_OBJ* dev, const RTP_AUD_FMT* fmt) {
    if (fmt == nullptr) {
        return;
    }
    with_workspace(dev, [dev, fmt](RTP_SES_DEV_WORKSPACE& ws) {
        ws.record_fmt = *fmt;
        ws.rec_out->set_samplerate(fmt->rate);
        rtp_ses_dev_apply_formats(dev);
    });
}

void rtp_ses_dev_set_period(RTP_SES_DEV_OBJ* dev, uint32_t frames) {
    if (frames == 0 || frames > RTP_SES_DEV_MAX_FRAMES) {
        return;
    }
    with_workspace(dev, [dev, frames](RTP_SES_DEV_WORKSPACE&) {
        if (dev->planned_period != frames) {
            dev->planned_period = frames;
            rtp_ses_dev_apply_formats(dev);
        }
    });
}

namespace {

using VTAudio::IntType;

// The period, in device frames, the blocks are sized for unless the driver names a longer one: drivers
// run 64 to 512 frames. A longer period the driver did not name grows the blocks on its first cycles.
constexpr size_t kPlannedPeriod = 512;

size_t planned_period(const RTP_SES_DEV_OBJ* dev) {
    return std::max<size_t>(kPlannedPeriod, dev->planned_period);
}
// Frames a rate converter may hand over at once beyond the period: its largest output block.
constexpr size_t kConverterSlack = 512;
// The monitor delay the connector is sized for beyond its blocks, in ms (the engine sets up to 20).
constexpr uint32_t kPlannedMonitorDelayMs = 20;
// Converting nodes of a graph: the track's and its delayed copy per slot, the alarms', a slot's two and
// the device's three.
constexpr size_t kPlannedConverters = 1 + 3 * RTP_SES_DEV_PEER_NUM + RTP_SES_DEV_ALARM_NUM + 3;

// Every converting node with the device format the cycle would otherwise give it itself, once `coming`
// is applied: `fit(node, rate, channels, type)`.
template <typename Fit>
void for_each_fit(const RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_WORKSPACE& ws,
                  const RTP_SES_DEV_COMING_FORMATS& coming, Fit fit) {
    if (const RTP_SES_DEV_PLAYER* p = coming.player != nullptr ? coming.player : dev->audfile; p != nullptr) {
        const IntType type = rtp_ses_dev_type_of_bits(p->bits);
        fit(*ws.audf_in, p->rate, p->channels, type);
        for (const auto& node : ws.audf_delay_in) {
            fit(*node, p->rate, p->channels, type);
        }
    }
    const uint32_t host_rate = coming.host != nullptr ? coming.host->rate : dev->host_fmt.rate;
    for (const auto& node : ws.alarm_in) {
        fit(*node, host_rate, 2, VTAudio::INT16);
    }
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        const RTP_SES_DEV_PEER& p = dev->peer[k];
        if (p.recv_fmt.rate != 0) {
            fit(*ws.rtp_in[k], p.recv_fmt.rate, p.recv_fmt.channels,
                rtp_ses_dev_type_of_bits(p.recv_fmt.bits));
        }
        if (p.send_fmt.rate != 0) {
            fit(*ws.rtp_out[k], p.send_fmt.rate, p.send_fmt.channels,
                rtp_ses_dev_type_of_bits(p.send_fmt.bits));
        }
    }
    const RTP_SES_DEV_PCM_FMT& cap = ws.capture_fmt;
    if (cap.channels != 0 && ws.direct.in == nullptr) {
        // More than two device channels reach the converter as the first two.
        fit(*ws.cap_in, ws.cap_in->get_samplerate(), std::min<size_t>(cap.channels, 2),
            rtp_ses_dev_type_of_pcm(cap.type));
    }
    if (ws.render_fmt.channels != 0) {
        fit(*ws.ren_out, ws.ren_out->get_samplerate(), ws.render_fmt.channels,
            rtp_ses_dev_type_of_pcm(ws.render_fmt.type));
    }
    if (ws.record_fmt.channels != 0) {
        fit(*ws.rec_out, ws.rec_out->get_samplerate(), ws.record_fmt.channels,
            rtp_ses_dev_type_of_bits(ws.record_fmt.bits));
    }
}

// The formats the cycle would otherwise give the nodes itself, each with a converter built once here.
void fit_sources(const RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE& ws) {
    for_each_fit(dev, ws, RTP_SES_DEV_COMING_FORMATS{},
                 [](VTAudio::VTAudioConvertingIO& node, uint32_t rate, size_t channels, IntType type) {
                     node.set_device_format(rate, channels, type);
                 });
    const RTP_SES_DEV_PCM_FMT& cap = ws.capture_fmt;
    if (cap.channels != 0 && ws.direct.in == nullptr) {
        ws.cap_in->reserve_device_frames(cap.channels, planned_period(dev),
                                         rtp_ses_dev_type_of_pcm(cap.type));
    }
}

// Frames of one mixer run for the planned period: the period at the highest rate that meets the
// mixer, over the lowest, and a converter block; with the host format and track `coming` names.
size_t run_frames(const RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_WORKSPACE& ws,
                  const RTP_SES_DEV_COMING_FORMATS& coming) {
    uint64_t lo = ws.manager.get_samplerate();
    uint64_t hi = lo;
    auto meet = [&lo, &hi](uint32_t rate) {
        if (rate != 0) {
            lo = std::min<uint64_t>(lo, rate);
            hi = std::max<uint64_t>(hi, rate);
        }
    };
    meet(ws.capture_fmt.rate);
    meet(ws.render_fmt.rate);
    meet(ws.record_fmt.rate);
    meet(coming.host != nullptr ? coming.host->rate : dev->host_fmt.rate);
    if (const RTP_SES_DEV_PLAYER* player = coming.player != nullptr ? coming.player : dev->audfile;
        player != nullptr) {
        meet(player->rate);
    }
    for (const RTP_SES_DEV_PEER& p : dev->peer) {
        meet(p.recv_fmt.rate);
        meet(p.send_fmt.rate);
    }
    return static_cast<size_t>((planned_period(dev) * hi + lo - 1) / lo) + kConverterSlack;
}

template <typename Nodes>
void reserve_all(const Nodes& nodes, size_t frames) {
    for (const auto& node : nodes) {
        node->reserve(2, frames);
    }
}

// Blocks and queues: in each node one run and what the previous pop left behind, as much in the
// mixers' blocks.
// The connectors are sized for all they may ever hold, so a side that stops draining one never makes
// it grow on the cycle.
void size_blocks(const RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE& ws,
                 const RTP_SES_DEV_COMING_FORMATS& coming = {}) {
    const size_t run = run_frames(dev, ws, coming);
    const size_t held = 2 * run;
    // The mixers' blocks have the room of the nodes they feed, so an empty node can take a block's
    // storage instead of a copy of it.
    ws.manager.reserve(held);
    ws.ren_out->reserve(2, held);
    ws.rec_out->reserve(2, held);
    ws.cap_in->reserve(2, held);
    ws.audf_in->reserve(2, held);
    ws.through_monitor_out->reserve(2, held);
    // A slot's own nodes are sized once it has formats: the slot's preparation fits it then.
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        const RTP_SES_DEV_PEER& p = dev->peer[k];
        if (p.recv_fmt.rate != 0 || p.send_fmt.rate != 0) {
            ws.rtp_in[k]->reserve(2, held);
            ws.rtp_out[k]->reserve(2, held);
            ws.audf_delay_in[k]->reserve(2, held);
        }
    }
    reserve_all(ws.alarm_in, held);
    reserve_all(ws.through_rtp_out, held);
    const uint32_t delay_ms = std::max(dev->input_delay, kPlannedMonitorDelayMs);
    const size_t delay = static_cast<size_t>(uint64_t{ws.manager.get_samplerate()} * delay_ms / 1000);
    const size_t bound = VTAudio::VTAudioMonitorIO::kMaxHeldSamples + run + delay;
    ws.conn_monitor->reserve(2, bound);
    ws.conn_rtp->reserve(2, bound);
    ws.conn_roomcon->reserve(2, bound);
}

}  // namespace

void rtp_ses_dev_plan_change(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_CHANGE_PLAN& plan,
                             const RTP_SES_DEV_COMING_FORMATS& coming) {
    // Made here so the locked look below only notes what it finds.
    std::vector<VTAudio::ConverterKey> converters;
    converters.reserve(kPlannedConverters);
    with_workspace(dev, [dev, &plan, &coming, &converters](RTP_SES_DEV_WORKSPACE& ws) {
        plan.storage.count([dev, &ws, &coming] { size_blocks(dev, ws, coming); });
        for_each_fit(dev, ws, coming,
                     [&converters](const VTAudio::VTAudioConvertingIO& node, uint32_t rate, size_t channels,
                                   IntType type) {
                         if (!node.keeps_converter(rate, channels, type) &&
                             converters.size() < converters.capacity()) {
                             converters.push_back(node.converter_for(rate, channels, type));
                         }
                     });
    });
    plan.storage.make_spares();
    for (const VTAudio::ConverterKey& key : converters) {
        plan.converters.prepare(key);
    }
}

void rtp_ses_dev_apply_formats(RTP_SES_DEV_OBJ* dev) {
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    if (ws == nullptr) {
        return;
    }
    fit_sources(dev, *ws);
    size_blocks(dev, *ws);
}
