#pragma once

#include "rtp_aud.h"

#include <cstdint>

/** Module state: the table of sessions (entries refer to caller-owned objects). */
struct RTP_AUD_MODULE {
    std::atomic<uint32_t> state;  // 0 not initialised, 1 running, 2 ending
    RTP_MD_SEMAPHORE lock;
    rtp_aud_obj* table[RTP_AUD_MAX_SESSIONS];
};

RTP_AUD_MODULE& rtp_aud_module();

/** Current time as a timestamp of the session's send clock (send non-zero) or receive clock. */
uint32_t rtp_aud_now(const rtp_aud_obj& obj, bool send);
/** When a datagram arrived (RTP_RECV_DATA::arrival_ns) on the receive clock: now, less the time it
 *  waited to be read; now under a manual clock, which does not run while a datagram waits. */
uint32_t rtp_aud_arrival(const rtp_aud_obj& obj, int64_t arrival_ns);

/** Raises an event to the creator. */
void rtp_aud_raise(rtp_aud_obj& obj, RTP_AUD_CB_EVT_CODE code);

/** Posts one of the object's preallocated notices of `type` to its thread unless it is still queued
 *  (`in_use` non-zero); the thread's release of it frees it. Safe on the audio thread. */
void rtp_aud_post_notice(rtp_aud_obj& obj, RTP_MESSAGE& notice, std::atomic<uint32_t>& in_use, uint32_t type);

/** A render of the device cycle: after a few in a row that did not read the socket first, the socket is
 *  the thread's to read again, and the thread is woken for it. Audio thread. */
void rtp_aud_note_render(rtp_aud_obj& obj);

/** Buffer lock of the device callbacks: taken only when the session owns it. */
void rtp_aud_callback_lock(rtp_aud_obj& obj);
void rtp_aud_callback_unlock(rtp_aud_obj& obj);

/** Offset estimation and the timestamp-jump check for one packet; false drops the packet. */
bool rtp_aud_track_offset(rtp_aud_obj& obj, uint32_t ts, uint32_t now);
/** Restarts the offset estimation. */
void rtp_aud_reset_offset(rtp_aud_obj& obj);
/** Counts one packet's transit time (arrival minus timestamp, receive-clock units) into the spread
 *  window. Session thread. */
void rtp_aud_note_transit(rtp_aud_obj& obj, uint32_t transit);
/** The spread of the window in whole ms (see rtp_aud_GetArrivalSpread) and its packet count, and
 *  starts a new window. Session thread. */
uint32_t rtp_aud_take_spread(rtp_aud_obj& obj, uint32_t* packets);

/** Interval to the next report in send-clock units (uses up one fast report). */
uint32_t rtp_aud_report_interval(rtp_aud_obj& obj);
/** Schedules the next report from `now` and asks the RTCP manager for one. */
void rtp_aud_send_report(rtp_aud_obj& obj, uint32_t now);
/** Probe initialisation and the fast-report count that goes with it. */
void rtp_aud_init_rtt(rtp_aud_obj& obj);

/** Which of the socket's two readers runs the packet path (see the table in rtp_aud.h). */
enum RTP_AUD_READER : uint8_t {
    // The session thread: takes the receive buffer's lock around each block it feeds, and hands the
    // member's other datagrams to the creator's callback itself.
    RTP_AUD_READER_THREAD = 1,
    // The device cycle: holds that lock already for its whole read, and keeps the member's other
    // datagrams for the session thread.
    RTP_AUD_READER_CYCLE = 2,
};

/** Takes one received packet (RTP core record), `now` its arrival, on the reader that read it. */
void rtp_aud_handle_packet(rtp_aud_obj& obj, const RTP_RECV_DATA& data, uint32_t now, RTP_AUD_READER reader);

/** Session thread and its API functions that the quit path reuses. */
void rtp_aud_main(void* arg);
uint32_t rtp_aud_do_recv_stop(rtp_aud_obj* obj, void* arg);
uint32_t rtp_aud_do_send_stop(rtp_aud_obj* obj, void* arg);

/** Unknown-RTP callback of the RTP core: hands DTLS records from the member's address on; `reader` is
 *  the packet reader the session's read gave the core. */
void recv_unknown_rtp_func(void* reader, uint32_t session, const uint8_t* datagram, uint32_t length,
                           const netc_endpoint* source);
