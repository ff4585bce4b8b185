#pragma once

// Round-trip probe and RTCP manager of the audio RTP sessions.
//
// The probe rides in every compound RTCP packet as an APP packet named "RTT ": each end stamps its
// tick, echoes the last tick it received together with its own arrival tick, so each end computes the
// round-trip time without synchronised clocks. The manager is one process-wide thread that sends and
// receives all RTCP of the audio sessions so that their receive threads never build or parse RTCP.
//
// Result codes are those of the RTP core (0xFADE....).

#include <rtp.h>
#include <rtp_md.h>

#include <cstdint>

/** Message type posted to an audio session's mailbox when a probe yielded a new round-trip time. */
inline constexpr uint32_t RTP_RTT_MESSAGE_TYPE = 4097;

/** RTCP packet type and subtypes (modes) of the probe's APP packet. */
inline constexpr uint8_t RTP_RTT_APP_PACKET_TYPE = 204;
inline constexpr uint8_t RTP_RTT_MODE_PLAIN = 1;
inline constexpr uint8_t RTP_RTT_MODE_DELAYS = 3;
/** Largest probe payload: name, tick, echo, arrival and seven delay words. */
inline constexpr uint32_t RTP_RTT_PAYLOAD_BYTES = 44;

/** Delays of one end in ms: [0] the current receive-buffer delay, the others supplied by the creator. */
struct RTP_RTT_DELAYS {
    uint32_t delay[7];
};

/** One probe per audio session, embedded in it. Fields are written by the RTCP manager thread only,
 *  except delays.delay[0], which the session's receive thread refreshes before it requests a report. */
struct RTP_RTT_OBJ {
    uint8_t mode;          // 1 plain, 3 with delay words
    uint8_t rtt_valid;     // a round-trip time was computed
    uint8_t started;       // the first probe was sent
    uint8_t echo_pending;  // a peer probe waits to be echoed
    uint32_t rtt_ms;       // at least 1 once valid
    RTP_RTT_DELAYS delays;
    uint32_t last_echo;     // newest own tick that came back
    uint32_t peer_tick;     // peer's send tick of its last probe
    uint32_t peer_arrival;  // own tick when that probe arrived
    uint8_t payload[RTP_RTT_PAYLOAD_BYTES];
};

/** Source of the millisecond tick; tests inject a manual clock. */
typedef uint32_t (*RTP_RTT_TICK_FUNC)(void);

/** Replaces the tick source of the probe (null restores rtp_md_get_tick). Not while probes are in use. */
void rtp_rtt_SetTickFunc(RTP_RTT_TICK_FUNC func);

/** Current tick of the probe's clock in ms. Any thread. */
uint32_t rtp_rtt_GetTick(void);

/**
 * Clears the probe; with `delays` it runs in mode 3 with a copy of them, without in mode 1.
 * Any thread that owns the probe. @return 0 or RTP_ERR_BAD_ARGUMENT (no probe).
 */
uint32_t rtp_rtt_Init(RTP_RTT_OBJ* probe, const RTP_RTT_DELAYS* delays);

/**
 * Fills `item` with the probe's APP packet for the next report; item->data points into the probe's
 * payload buffer until the next call. @return 0 or RTP_ERR_BAD_ARGUMENT (missing argument).
 */
uint32_t rtp_rtt_MakePayload(RTP_RTT_OBJ* probe, RTP_RTCP_ITEM* item);

/**
 * Looks for the probe's APP packet among the items of one received compound. `delays` (may be null)
 * receives the peer's delays when a new value was computed (zeros in mode 1).
 * @return 1 a new round-trip time; 0 a probe was taken but gave no new value; 0xFFFFFFFF no acceptable
 *         probe packet; RTP_ERR_BAD_ARGUMENT for bad arguments.
 */
uint32_t rtp_rtt_ParsePayload(RTP_RTT_OBJ* probe, const RTP_RTCP_ITEM* items, uint32_t count,
                              RTP_RTT_DELAYS* delays);

/** Payload of a RTP_RTT_MESSAGE_TYPE message: the peer's delays and the round-trip time computed (so
 *  that the receiver need not read the probe while the manager may write it). */
struct RTP_RTT_RESULT {
    RTP_RTT_DELAYS peer_delays;
    uint32_t rtt_ms;
};

/**
 * Starts the manager thread (first-in-first-out at `priority` when the system allows it, else the
 * default policy), stopping a running one first. Caller's thread; blocks while an old thread ends.
 * @return 0, or the OS layer's code when the thread cannot start.
 */
uint32_t initRtcpManager(int32_t priority);

/** Stops and joins the thread, then drops queued requests and the probe store. Blocks. Always 0. */
uint32_t endRtcpManager(void);

/** Queues a report for the RTP core session. Any thread, does not block. */
void requestSendRTCP(uint32_t session);

/**
 * Queues a receive of the session's RTCP. A new round-trip time is posted to `mailbox` as an
 * RTP_MESSAGE of type RTP_RTT_MESSAGE_TYPE (payload RTP_RTT_RESULT); the receiver calls its release
 * function, which frees both. Nothing is posted once the session's probe has been detached.
 * Any thread, does not block.
 */
void requestRecvRTCP(uint32_t session, RTP_MD_MAILBOX mailbox);

/** Enters or replaces the probe of a session. The caller owns the probe; it must stay valid until it
 *  is detached. Any thread; blocks while the manager uses a probe. */
void attachRttObj(uint32_t session, RTP_RTT_OBJ* probe);

/** Re-initialises an attached probe (as rtp_rtt_Init) under the store lock, so that the manager never
 *  sees it half-cleared. A probe that is not attached is simply initialised. Any thread. */
uint32_t resetRttObj(RTP_RTT_OBJ* probe, const RTP_RTT_DELAYS* delays);

/** Refreshes the probe's first delay value (the receive-buffer delay) for the next report. */
void setRttRecvDelay(RTP_RTT_OBJ* probe, uint32_t delay_ms);

/** Removes the session's entry if it refers to `probe`. Once it returns, the manager no longer uses
 *  the probe and posts nothing for requests made before. Any thread; blocks while a probe is in use. */
void detachRttObj(uint32_t session, RTP_RTT_OBJ* probe);
