// Builds the fixed session graph: a capture mixer that makes what each peer is sent and a render
// mixer that makes what is played, recorded and handed to the driver's separate outputs.

#include "rtp_ses_dev_internal.h"

#include <new>
#include <string>
#include <unordered_map>

using namespace rtp_ses_dev_graph;
using VTAudio::VTAudioManager;

namespace {

// Each call gives a separate node with the same ramp setting. The name is only a label and need
// not be unique: all the per-peer nodes share one.
std::shared_ptr<VTAudio::VTAudioVolume> make_volume(const char* name) {
    auto v = std::make_shared<VTAudio::VTAudioVolume>();
    v->name = name;
    v->set_change_volume_sample(kRampSetting);
    return v;
}

// Every node is both registered in a fixed mixer slot and kept in the workspace, so the per-cycle
// code can push to it or pop from it directly.
void add_io_nodes(RTP_SES_DEV_WORKSPACE& ws) {
    VTAudioManager& m = ws.manager;
    ws.cap_in = std::make_shared<CaptureInput>("in.cap");
    m.set_capture_device(kCapInOwn, ws.cap_in);
    ws.ren_out = std::make_shared<VTAudio::VTAudioOutput>("out.ren");
    m.set_render_device(kRenOutMain, ws.ren_out);
    ws.rec_out = std::make_shared<VTAudio::VTAudioOutput>("out.rec");
    m.set_ren_mixer_output(kRenOutRecord, ws.rec_out);
    ws.audf_in = std::make_shared<VTAudio::VTAudioInput>("in.audf");
    m.set_ren_mixer_input(kRenInAudf, ws.audf_in);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        // Peer k takes the same offset in four runs of slots. Peer 3, for example, is render input
        // 5, capture output 4, capture input 6 and render output 7. The runs have room for eleven
        // peers: render inputs 2 to 12 end just before the first alarm at 13, so a higher peer
        // count needs the slot constants moved and the mixer counts raised.
        ws.rtp_in[k] = std::make_shared<VTAudio::VTAudioInput>("in.rtp");
        m.set_ren_mixer_input(kRenInRtp0 + k, ws.rtp_in[k]);
        ws.rtp_out[k] = std::make_shared<VTAudio::VTAudioOutput>("out.rtp");
        m.set_cap_mixer_output(kCapOutRtp0 + k, ws.rtp_out[k]);
        ws.audf_delay_in[k] = std::make_shared<VTAudio::VTAudioInput>("in.audf_delay");
        m.set_cap_mixer_input(kCapInAudfDelay0 + k, ws.audf_delay_in[k]);
        ws.through_rtp_out[k] = std::make_shared<VTAudio::VTAudioIO>("out.through_rtp");
        m.set_ren_mixer_output(kRenOutThroughRtp0 + k, ws.through_rtp_out[k]);
    }
    for (size_t a = 0; a < RTP_SES_DEV_ALARM_NUM; ++a) {
        ws.alarm_in[a] = std::make_shared<VTAudio::VTAudioInput>("in.alarm");
        m.set_ren_mixer_input(kRenInAlarm0 + a, ws.alarm_in[a]);
    }
    // One node sits in both mixers: what the capture mixer leaves here is what the render mixer
    // reads. A queue batch therefore runs capture first and takes its render length from this
    // node's sample count.
    ws.conn_monitor = std::make_shared<VTAudio::VTAudioMonitorIO>("conn.monitor");
    m.set_cap_mixer_output(kCapOutConnMonitor, ws.conn_monitor);
    m.set_ren_mixer_input(kRenInConnMonitor, ws.conn_monitor);
    ws.through_monitor_out = std::make_shared<VTAudio::VTAudioIO>("out.through_monitor");
    m.set_ren_mixer_output(kRenOutThroughMonitor, ws.through_monitor_out);
    // This connector and the next run the other way, from render output to capture input, and
    // carry received audio back out to peers.
    ws.conn_rtp = std::make_shared<VTAudio::VTAudioMonitorIO>("conn.rtp");
    m.set_ren_mixer_output(kRenOutConnRtp, ws.conn_rtp);
    m.set_cap_mixer_input(kCapInConnRtp, ws.conn_rtp);
    ws.conn_roomcon = std::make_shared<VTAudio::VTAudioMonitorIO>("conn.roomcon");
    m.set_ren_mixer_output(kRenOutConnRoomcon, ws.conn_roomcon);
    m.set_cap_mixer_input(kCapInConnRoomcon, ws.conn_roomcon);
}

void add_volumes(RTP_SES_DEV_WORKSPACE& ws) {
    VTAudioManager& m = ws.manager;
    ws.vol_master_node = make_volume("master");
    m.add_ren_mixer_output_volume(kRenOutMain, ws.vol_master_node);
    // No meter reads the recording's volume, nor the delayed tracks' or the alarms' below: they measure
    // nothing, and settled at unity they do nothing.
    ws.vol_record_node = make_volume("record");
    ws.vol_record_node->set_metered(false);
    m.add_ren_mixer_output_volume(kRenOutRecord, ws.vol_record_node);
    ws.vol_capture_node = make_volume("capture");
    m.add_cap_mixer_input_volume(kCapInOwn, ws.vol_capture_node);
    ws.monitor_switch = std::make_shared<VTAudio::VTAudioMuteVolume>();
    // The switch sits on the single route to main, so closing it takes the own input out of the
    // main mix while the recording still gets it. The volume added next sits on the whole input
    // and acts on the recording too.
    m.add_ren_mixer_matrix_volume(kRenInConnMonitor, kRenOutMain, ws.monitor_switch);
    ws.vol_monitor_node = make_volume("monitor");
    m.add_ren_mixer_input_volume(kRenInConnMonitor, ws.vol_monitor_node);
    ws.vol_audf_node = make_volume("audf");
    m.add_ren_mixer_input_volume(kRenInAudf, ws.vol_audf_node);
    // A second volume on the same backing-track input, so two settings can move independently.
    // Neither touches the delayed copies sent to peers, which enter the capture mixer through
    // their own nodes.
    ws.vol_monitor_audf_node = make_volume("monitor_audf");
    m.add_ren_mixer_input_volume(kRenInAudf, ws.vol_monitor_audf_node);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        ws.vol_rtp_node[k] = make_volume("rtp");
        m.add_ren_mixer_input_volume(kRenInRtp0 + k, ws.vol_rtp_node[k]);
        ws.vol_audf_delay_node[k] = make_volume("audf_delay");
        ws.vol_audf_delay_node[k]->set_metered(false);
        m.add_cap_mixer_input_volume(kCapInAudfDelay0 + k, ws.vol_audf_delay_node[k]);
    }
    for (size_t a = 0; a < RTP_SES_DEV_ALARM_NUM; ++a) {
        ws.vol_alarm_node[a] = make_volume("alarm");
        ws.vol_alarm_node[a]->set_metered(false);
        m.add_ren_mixer_input_volume(kRenInAlarm0 + a, ws.vol_alarm_node[a]);
    }
    // Muted, the send mute keeps the block length so peers get silence rather than nothing.
    ws.send_mute_node = std::make_shared<VTAudio::VTAudioMuteVolume>();
    ws.send_mute_node->set_param({{"hold_sample_num", 1.0}});
    ws.send_mute_node->name = "cap_rtp_out";
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        // All peer outputs share this one node, so a single change mutes every peer at once. The
        // monitor connector, capture output 0, is left out, and local monitoring goes on while
        // sending is muted.
        m.add_cap_mixer_output_volume(kCapOutRtp0 + k, ws.send_mute_node);
    }
}

void add_effects(RTP_SES_DEV_WORKSPACE& ws) {
    VTAudioManager& m = ws.manager;
    // The own input's reverb runs on the engine's effect core; it passes audio unchanged at amount 0.
    ws.reverb = std::make_shared<ReverbEffect>();
    m.add_cap_mixer_input_effect(kCapInOwn, ws.reverb);
    ws.capture_limiter = std::make_shared<VTAudio::VTAudioEffectLimiter>();
    // The workspace's device formats are still zero while the graph is built, so both limiters
    // start from the default rate.
    VTAudio::set_limiter_param(ws.capture_limiter, kDefaultRate, kCaptureLookahead);
    m.add_cap_mixer_input_effect(kCapInOwn, ws.capture_limiter);
    ws.render_limiter = std::make_shared<VTAudio::VTAudioEffectLimiter>();
    VTAudio::set_limiter_param(ws.render_limiter, kDefaultRate, kRenderLookahead);
    // Only the main output is limited here; the recording and the separate outputs leave the mixer
    // without this effect.
    m.add_ren_mixer_output_effect(kRenOutMain, ws.render_limiter);
}

// One shared muted volume closes every route that must not carry audio.
void close_routes(RTP_SES_DEV_WORKSPACE& ws) {
    VTAudioManager& m = ws.manager;
    ws.route_mute = std::make_shared<VTAudio::VTAudioMuteVolume>();
    ws.route_mute->name = "mute";
    // This volume must stay at zero: raising it would open every route below at once. Routes not
    // listed below stay open, so a new slot needs its unwanted routes added here.
    ws.route_mute->set_volume(0.0);
    const auto& mute = ws.route_mute;
    const size_t linked_out = kCapOutRtp0 + RTP_SES_DEV_LINKED_PEER;

    // Members' mix reaches only the linked room's peer; the linked room reaches only members.
    for (size_t o = 0; o < linked_out; ++o) {
        // Starts at output 0, so the monitor connector is closed along with the peers below the
        // linked one. With a linked peer of 10, linked_out is 11 and outputs 0 to 10 are closed.
        // This relies on the linked peer having the highest index.
        m.add_cap_mixer_matrix_volume(kCapInConnRtp, o, mute);
    }
    m.add_cap_mixer_matrix_volume(kCapInConnRoomcon, linked_out, mute);
    // Received audio already reaches main from its own render input; through the monitor connector
    // it would be heard twice.
    m.add_cap_mixer_matrix_volume(kCapInConnRoomcon, kCapOutConnMonitor, mute);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        const size_t in = kCapInAudfDelay0 + k;
        m.add_cap_mixer_matrix_volume(in, kCapOutConnMonitor, mute);
        for (size_t j = 0; j < RTP_SES_DEV_PEER_NUM; ++j) {
            if (j != k) {
                // Each delayed track is timed for one peer: that of peer 2, input 5, stays open
                // only to output 3.
                m.add_cap_mixer_matrix_volume(in, kCapOutRtp0 + j, mute);
            }
        }
    }

    // Own input and local backing track: main, record and monitor only.
    for (size_t in : {kRenInConnMonitor, kRenInAudf}) {
        // Peers already get the own input straight from the capture mixer and the backing track
        // from the delayed inputs, so passing either through these connectors would send it twice.
        m.add_ren_mixer_matrix_volume(in, kRenOutConnRtp, mute);
        m.add_ren_mixer_matrix_volume(in, kRenOutConnRoomcon, mute);
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            m.add_ren_mixer_matrix_volume(in, kRenOutThroughRtp0 + k, mute);
        }
    }
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        const size_t in = kRenInRtp0 + k;
        m.add_ren_mixer_matrix_volume(in, kRenOutThroughMonitor, mute);
        // Closes the connector that leads back to the sender's side. A member stays open to the
        // one feeding the linked peer, and the linked peer to the one feeding members.
        m.add_ren_mixer_matrix_volume(in, k == RTP_SES_DEV_LINKED_PEER ? kRenOutConnRtp : kRenOutConnRoomcon,
                                      mute);
        for (size_t j = 0; j < RTP_SES_DEV_PEER_NUM; ++j) {
            if (j != k) {
                m.add_ren_mixer_matrix_volume(in, kRenOutThroughRtp0 + j, mute);
            }
        }
    }
    // Alarms: main and monitor only, never recorded or sent.
    for (size_t a = 0; a < RTP_SES_DEV_ALARM_NUM; ++a) {
        const size_t in = kRenInAlarm0 + a;
        m.add_ren_mixer_matrix_volume(in, kRenOutRecord, mute);
        m.add_ren_mixer_matrix_volume(in, kRenOutConnRtp, mute);
        m.add_ren_mixer_matrix_volume(in, kRenOutConnRoomcon, mute);
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            m.add_ren_mixer_matrix_volume(in, kRenOutThroughRtp0 + k, mute);
        }
    }
}

}  // namespace

RTP_SES_DEV_WORKSPACE* rtp_ses_dev_build_workspace(const RTP_SES_DEV_OBJ* dev) {
    // Default-initialised: the queue rings and scratch stay untouched until used.
    auto* ws = new (std::nothrow) RTP_SES_DEV_WORKSPACE;
    if (ws == nullptr) {
        return nullptr;
    }
    try {
        VTAudio::MixerParameter counts;
        counts.ren_input_num = kRenInputs;
        counts.ren_output_num = kRenOutputs;
        counts.cap_input_num = kCapInputs;
        counts.cap_output_num = kCapOutputs;
        ws->manager.initialize(counts);
        ws->manager.set_ch(2);
        ws->cap_mixer = ws->manager.get_cap_mixer().get();
        ws->ren_mixer = ws->manager.get_ren_mixer().get();
        add_io_nodes(*ws);
        add_volumes(*ws);
        add_effects(*ws);
        close_routes(*ws);
        // The bypass flags may have been set before any workspace existed, so they are copied once
        // the limiters have been created.
        ws->capture_limiter->set_bypass(dev->bypass_capture_limiter != 0);
        ws->render_limiter->set_bypass(dev->bypass_render_limiter != 0);
    } catch (const std::bad_alloc&) {
        delete ws;
        return nullptr;
    }
    return ws;
}

// Audio left in a connector would be mixed into the next cycle. Emptying conn_monitor also brings
// the render length of a queue batch to zero until capture runs again.
void rtp_ses_dev_clear_connectors(RTP_SES_DEV_WORKSPACE* ws) {
    ws->conn_monitor->clear(2, 0);
    ws->conn_rtp->clear(2, 0);
    ws->conn_roomcon->clear(2, 0);
}

// Calling this again is harmless: an existing workspace is kept and 0 returned. The lock covers
// both the check and the build, so two callers cannot each build one.
int rtp_ses_dev_attach_workspace(RTP_SES_DEV_OBJ* dev) {
    if (dev == nullptr || dev->lock == nullptr) {
        return -1;
    }
    RtpSesDevLockGuard guard(dev->lock);
    if (dev->workspace != nullptr) {
        return 0;
    }
    dev->workspace = rtp_ses_dev_build_workspace(dev);
    if (dev->workspace == nullptr) {
        return -1;
    }
    // Must follow the assignment above, as it gets only the device object and finds the workspace
    // through it.
    rtp_ses_dev_apply_formats(dev);
    return 0;
}

// Returns 0 even when there is nothing to detach. The mode change must come before the lock is
// taken: it joins the worker, which needs that lock to finish its batch, so holding it here would
// deadlock.
int rtp_ses_dev_detach_workspace(RTP_SES_DEV_OBJ* dev) {
    if (dev == nullptr) {
        return 0;
    }
    // Direct mode first, so no worker outlives the workspace (nothing to do without one).
    rtp_ses_dev_select_mode(dev, 0);
    RtpSesDevLockGuard guard(dev->lock);
    // Checked under the lock, because the mode change released it and another caller may have
    // detached meanwhile.
    if (dev->workspace == nullptr) {
        return 0;
    }
    // The workspace's own manager goes with it: other instances' managers are untouched.
    delete dev->workspace;
    dev->workspace = nullptr;
    return 0;
}
