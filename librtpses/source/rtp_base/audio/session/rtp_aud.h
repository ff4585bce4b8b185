#pragma once

// Audio RTP session: one member's audio in both directions. Each session owns one RTP core session with
// one member and a receive thread that decodes the member's packets into a receive buffer, estimates the
// offset between the sender's clock and the local clock, schedules the RTCP reports through the RTCP
// manager and watches for lost RTCP. The audio device engine pulls received audio with rtp_aud_cb_render
// and pushes captured audio with rtp_aud_cb_capture. At most RTP_AUD_MAX_SESSIONS sessions exist.
//
// Who reads the member's socket. Where RTP and RTCP share one socket and the device engine reads for
// its slots, the socket has two readers, and `cycle_reads` says whose turn it is:
//
//   state            reads the socket                            the session thread sleeps on
//   THREAD (0)       the session thread, one datagram a turn,    one poll on the socket and its
//                    under `reader_lock`                         mailbox's wake descriptor (eventfd)
//   CYCLE  (1)       the device cycle before it renders, until   its mailbox alone (a semaphore),
//                    the socket is empty, when try_lock on       until a message or its next timer
//                    `reader_lock` succeeds; else nobody until
//                    the next cycle or a move to THREAD
//
//   move             made by                                     wakes the thread with
//   THREAD -> CYCLE  every read of the cycle (rtp_aud_cb_receive) the claim notice, whose mailbox
//                    sets it and notes its tick                  write ends the poll
//   CYCLE -> THREAD  the cycle's 8th render in a row without a   the claim notice (mailbox
//                    read (rtp_aud_note_render)                  semaphore)
//   CYCLE -> THREAD  the thread, awake after no read for 200 ms  (it is awake)
//   CYCLE -> THREAD  the receive stop, on the thread             (it is awake)
//
// Neither reader takes a datagram the other took: both read only while they hold `reader_lock`, which
// also keeps a second datagram the socket layer kept from one read for the next, whoever makes it. The
// thread holds that lock while it reads and while it runs a message (API call, report, RTCP), so the
// cycle never reads while a call changes what a packet uses, and never waits for it. The cycle holds
// the receive buffer's lock for its whole read, and the packet path is told which reader runs it
// (RTP_AUD_READER) so it does not take that lock again. What the cycle reads that is not the member's
// RTP wakes the thread too: RTCP through the RTP core's ready message, DTLS through the hand-off ring
// and its notice, after which the thread passes it on. The
// cycle never waits on the thread: it only stores, tries the lock and posts preallocated notices. A
// notice already queued is not posted again, and the thread looks at `cycle_reads` after it frees each
// notice; both in one sequentially consistent order, so a move made while the notice was queued is seen.

#include <rtp.h>
#include <rtp_aud_codec.h>
#include <rtp_md.h>
#include <rtp_md_futex_lock.h>
#include <rtp_rtt.h>
#include <rtp_ses_types.h>  // RTP_AUD_FMT

#include <atomic>
#include <cstdint>

#define RTP_AUD_RESULTS(X)                                                               \
    X(RTP_AUD_OK, 0x00000000u, "success")                                                \
    X(RTP_AUD_ERR_GENERAL, 0xFAAA0001u, "module not running, unknown object or failure") \
    X(RTP_AUD_ERR_PARAM, 0xFAAA0002u, "bad argument")                                    \
    X(RTP_AUD_ERR_RESOURCE, 0xFAAA0003u, "lock, semaphore, mailbox or message failure")  \
    X(RTP_AUD_ERR_NO_SESSION, 0xFAAA0004u, "no free session")                            \
    X(RTP_AUD_ERR_STATE, 0xFAAA0005u, "wrong state for the operation")                   \
    X(RTP_AUD_ERR_BUSY, 0xFAAA0006u, "another call in progress or module ending")        \
    X(RTP_AUD_ERR_NOT_DONE, 0xFAAA0007u, "the call was not carried out")

enum : uint32_t {
#define RTP_AUD_RESULT_ENUM(name, value, text) name = value,
    RTP_AUD_RESULTS(RTP_AUD_RESULT_ENUM)
#undef RTP_AUD_RESULT_ENUM
};

/** Name ("RTP_AUD_ERR_STATE") and message of a result code; static texts. */
const char* rtp_aud_ErrorName(uint32_t result);
const char* rtp_aud_ErrorText(uint32_t result);

/** Maps an RTP core code into this family; 0 stays 0. */
uint32_t rtp_aud_FromRtpCore(uint32_t result);

inline constexpr uint32_t RTP_AUD_MAX_SESSIONS = 20;
inline constexpr uint32_t RTP_AUD_MAGIC = 0xF0E1D2C3u;
inline constexpr uint32_t RTP_AUD_OFFSET_SAMPLES = 200;
inline constexpr uint32_t RTP_AUD_PACKET_BYTES = 2000;
inline constexpr uint32_t RTP_AUD_PAYLOAD_CAPACITY = 1200;
inline constexpr uint32_t RTP_AUD_SEND_CAPACITY = 1216;  // payload, header and the SRTP trailer
inline constexpr uint32_t RTP_AUD_DECODE_BYTES = 2400;

/** Offset estimation states. */
inline constexpr uint32_t RTP_AUD_OFFSET_COLLECTING = 1;
inline constexpr uint32_t RTP_AUD_OFFSET_TRACKING = 2;
inline constexpr uint32_t RTP_AUD_OFFSET_LATE = 3;

/** Mailbox message types of the session thread. */
enum : uint32_t {
    RTP_AUD_MSG_RTP_READY = 1,
    RTP_AUD_MSG_RTCP_READY = 2,
    RTP_AUD_MSG_NOP = 3,
    RTP_AUD_MSG_SEND_BUFFER = 4,
    RTP_AUD_MSG_REPORT_NOW = 5,
    RTP_AUD_MSG_RENDER_EMPTY = 6,
    RTP_AUD_MSG_API = 7,
    RTP_AUD_MSG_QUIT = 8,
    RTP_AUD_MSG_HANDOFF = 9,  // the device cycle read datagrams that are not the member's RTP
};

/** Datagrams the device cycle holds for the session thread at once; more wait for the next look. */
inline constexpr uint32_t RTP_AUD_HANDOFF_SLOTS = 8;

/** One datagram the device cycle read that the session thread hands on (DTLS from the member). */
struct RTP_AUD_HANDOFF {
    uint32_t length;
    netc_endpoint source;
    uint8_t bytes[RTP_AUD_PACKET_BYTES];
};

/** Events to the creator. */
typedef uint32_t RTP_AUD_CB_EVT_CODE;
enum : RTP_AUD_CB_EVT_CODE {
    RTP_AUD_EVT_RECV_DELAY_FAILED = 1,
    RTP_AUD_EVT_RECV_BUFFER_FULL = 2,
    RTP_AUD_EVT_RECV_BUFFER_EMPTY = 3,
    RTP_AUD_EVT_SEND_BUFFER_4 = 4,
    RTP_AUD_EVT_SEND_BUFFER_5 = 5,
    RTP_AUD_EVT_REMOTE_LOSS = 6,  // the member's report about our stream shows more than 20 % loss
    RTP_AUD_EVT_LOCAL_LOSS = 7,   // our report about the member shows more than 20 % loss
    RTP_AUD_EVT_RTCP_LOST = 8,    // no RTCP for 25 s
};

/** Bins of the transit-time count, 1 ms each, centred on the first packet of a window. */
inline constexpr uint32_t RTP_AUD_SPREAD_BINS = 1024;
/** Share of packets in a window the spread covers: the latest few, seldom late ones are left to
 *  concealment rather than made the delay of every other packet. */
inline constexpr double RTP_AUD_SPREAD_SHARE = 0.999;

struct rtp_aud_obj;

typedef void (*RTP_AUD_EVENT_FUNC)(rtp_aud_obj* obj, RTP_AUD_CB_EVT_CODE code);
typedef void (*RTP_AUD_RTT_FUNC)(rtp_aud_obj* obj, void* user, uint32_t rtt_ms, const RTP_RTT_DELAYS* peer);
typedef void (*RTP_AUD_UNKNOWN_FUNC)(rtp_aud_obj* obj, const uint8_t* datagram, uint32_t length);

/** Creation record; copied into the object. */
struct RTP_AUD_SES_PRM {
    uint32_t device;  // (engine instance << 8) | peer slot
    RTP_AUD_FMT send_fmt;
    RTP_AUD_FMT recv_fmt;
    netc_addr local_addr;  // in and out: what the RTP core opened
    uint16_t rtp_port;
    uint16_t rtcp_port;
    uint32_t transport;  // 0
    uint8_t payload_type;
    uint8_t dscp;
    const RTP_SRTP_INFO* srtp;  // none: no SRTP
    RTP_MD_LOCK shared_lock;    // none: the session makes its own and the callbacks take it
    uint32_t send_mode;         // 0 or 1; this system uses 0
    RTP_AUD_CODEC_FUNCS codec;  // both null: the session's linear codec, context = the object
    void* codec_ctx;
    RTP_AUD_EVENT_FUNC event_cb;  // none: ignored
    RTP_AUD_RTT_FUNC rtt_cb;      // none: no fast reports
    void* rtt_user;
    uint8_t has_probe_delays;  // 1: the probe carries `probe_delays` (mode 3)
    RTP_RTT_DELAYS probe_delays;
    RTP_AUD_UNKNOWN_FUNC unknown_cb;  // non-RTP datagrams from the member's address (DTLS)
};

/** API hand-over to the session thread. */
typedef uint32_t (*RTP_AUD_API_FUNC)(rtp_aud_obj* obj, void* arg);

/**
 * One audio RTP session, allocated by the caller and valid while `magic` is RTP_AUD_MAGIC. Its fields
 * belong to the session; outside readers use only the two deviations (device engine, relaxed).
 */
struct rtp_aud_obj {
    uint32_t magic;
    RTP_AUD_SES_PRM prm;
    RTP_MD_SEMAPHORE api_lock;
    RTP_MD_TASK thread;
    RTP_MD_MAILBOX mailbox;
    uint32_t recv_delay_ms;
    uint32_t total_delay_target_ms;
    uint32_t send_buffer_delay_ms;
    uint32_t send_period_ms;
    uint32_t capture_delay_ms;
    uint32_t next_rtcp_time;
    uint32_t last_rtcp_recv_time;
    // Set before the thread starts: RTP and RTCP share one socket, read without blocking, and the thread
    // sleeps on that socket and its mailbox's wake descriptor together; otherwise it blocks in the read.
    uint8_t shared_socket;
    int wake_fd;      // the mailbox's wake descriptor, owned by the mailbox
    int32_t session;  // RTP core session, -1 none
    int32_t member;   // -2 none
    int32_t timer;
    uint16_t expected_seq;
    uint32_t expected_ts;
    uint32_t offset;
    uint32_t offset_samples[RTP_AUD_OFFSET_SAMPLES];
    uint32_t sample_count;
    uint32_t offset_state;
    uint32_t late_end;
    uint32_t late_threshold;
    uint16_t conceal_expected_seq;
    uint32_t conceal_expected_ts;
    uint8_t packet[RTP_AUD_PACKET_BYTES];
    RTP_MD_LOCK buffer_lock;
    int32_t recv_buf;
    int32_t send_buf;
    RTP_MD_SEMAPHORE api_done;
    RTP_MESSAGE api_message;
    RTP_AUD_API_FUNC api_func;
    void* api_arg;
    uint32_t api_result;
    std::atomic<uint8_t> receiving;
    uint8_t started;
    uint8_t first_packet;
    uint32_t last_packet_ts;
    std::atomic<uint8_t> sending;
    int32_t capture_id;
    int32_t render_id;
    RTP_MESSAGE send_notice;
    RTP_MESSAGE render_notice;
    std::atomic<uint32_t> render_notice_type;  // 0 while the render notice is free
    RTP_RTT_OBJ probe;
    uint32_t fast_reports;
    uint32_t next_send_ts;
    uint32_t last_capture_time;
    std::atomic<int32_t> current_deviation;
    std::atomic<int32_t> peak_deviation;
    uint8_t own_lock;  // the buffer lock is the session's own
    // Transit times (arrival minus timestamp) of the packets since the spread was last read, counted in
    // 1 ms bins around the window's first packet; session thread.
    uint32_t spread_base;  // transit of the window's first packet, receive-clock units
    uint32_t spread_packets;
    uint16_t spread_bins[RTP_AUD_SPREAD_BINS];
    // The socket's two readers: see the table at the top of this file.
    RtpMdFutexLock reader_lock;
    std::atomic<uint8_t> cycle_reads;
    std::atomic<uint32_t> last_cycle_read_tick;  // rtp_md_get_tick() of the cycle's last read
    std::atomic<uint32_t> renders_since_read;    // the cycle's renders since it last read; audio thread
    // What the cycle read that is not the member's RTP, waiting for the thread: a ring of one writer
    // (the cycle) and one reader (the thread), positions counted up without end.
    RTP_AUD_HANDOFF handoff[RTP_AUD_HANDOFF_SLOTS];
    std::atomic<uint32_t> handoff_written;
    std::atomic<uint32_t> handoff_read;
    RTP_MESSAGE handoff_notice;
    std::atomic<uint32_t> handoff_notice_type;  // 0 while the notice is free
    RTP_MESSAGE claim_notice;  // the cycle began or ceased to read: the thread leaves or takes the socket
    std::atomic<uint32_t> claim_notice_type;
};

/** Source of the millisecond clock behind the schedule, the watchdog and the send timestamps; tests
 *  inject a manual clock. Null restores the RTP core's clock. Not while sessions run. */
typedef uint32_t (*RTP_AUD_TICK_FUNC)(void);
void rtp_aud_SetTickFunc(RTP_AUD_TICK_FUNC func);

/** Process-wide concealment switch for new receive buffers (initially 1). */
extern std::atomic<uint8_t> global_use_audintpol;

/**
 * Starts the module: device glue, receive buffers, module lock and the RTCP manager (priority 45).
 * Caller's thread. @return 0, RTP_AUD_ERR_GENERAL (already running, device glue failed), a receive
 *         buffer code, or RTP_AUD_ERR_RESOURCE.
 */
uint32_t rtp_aud_InitModule(void);

/** Deletes every session, ends the buffers, the glue and the RTCP manager. Blocks.
 *  @return 0, RTP_AUD_ERR_GENERAL (not running), RTP_AUD_ERR_BUSY (already ending). */
uint32_t rtp_aud_EndModule(void);

/**
 * Creates the session in `obj` (caller-owned; must stay put until deleted) and starts its thread.
 * `prm` receives the local address and ports used. Caller's thread; blocks while sockets open.
 * @return 0, RTP_AUD_ERR_GENERAL, RTP_AUD_ERR_PARAM, RTP_AUD_ERR_RESOURCE, RTP_AUD_ERR_NO_SESSION,
 *         RTP_AUD_ERR_STATE (already valid), or a mapped RTP core code.
 */
uint32_t rtp_aud_CreateSession(rtp_aud_obj* obj, RTP_AUD_SES_PRM* prm);

/** Stops the thread and releases everything. Blocks until the thread has ended.
 *  @return 0, RTP_AUD_ERR_GENERAL, RTP_AUD_ERR_PARAM, RTP_AUD_ERR_STATE. */
uint32_t rtp_aud_DeleteSession(rtp_aud_obj* obj);

/* API calls: caller's thread, block until the session thread ran them. Besides the codes listed, each
 * may return RTP_AUD_ERR_GENERAL (module not running, bad magic), RTP_AUD_ERR_PARAM (no object),
 * RTP_AUD_ERR_STATE (no thread), RTP_AUD_ERR_BUSY (another call in progress), RTP_AUD_ERR_RESOURCE. */

/** Replaces the member. RTP_AUD_ERR_STATE while receiving or sending; mapped core codes. */
uint32_t rtp_aud_SetRemote(rtp_aud_obj* obj, const RTP_MEMBER_PRM* member, uint32_t flag);
/** New payload type, formats and codec (null funcs: linear). RTP_AUD_ERR_PARAM, RTP_AUD_ERR_STATE. */
uint32_t rtp_aud_SetPayloadFormat(rtp_aud_obj* obj, uint8_t payload_type, const RTP_AUD_FMT* send_fmt,
                                  const RTP_AUD_FMT* recv_fmt, const RTP_AUD_CODEC_FUNCS* funcs,
                                  void* codec_ctx);
/** Starts receiving into a new buffer. RTP_AUD_ERR_PARAM, RTP_AUD_ERR_STATE, receive-buffer codes. */
uint32_t rtp_aud_RecvStart(rtp_aud_obj* obj, uint32_t capacity_ms, uint32_t delay_ms,
                           uint32_t total_target_ms);
/** RTP_AUD_ERR_STATE unless receiving. */
uint32_t rtp_aud_RecvStop(rtp_aud_obj* obj);
/** RTP_AUD_ERR_STATE without a receive buffer; receive-buffer codes. */
uint32_t rtp_aud_SetRecvDelay(rtp_aud_obj* obj, uint32_t delay_ms);
/** Registers the capture callback. RTP_AUD_ERR_STATE, RTP_AUD_ERR_GENERAL (registration failed). */
uint32_t rtp_aud_SendStart(rtp_aud_obj* obj, uint32_t send_buffer_delay_ms, uint32_t send_period_ms,
                           uint32_t capture_delay_ms);
/** RTP_AUD_ERR_STATE unless sending. */
uint32_t rtp_aud_SendStop(rtp_aud_obj* obj);
/** Concealment counters of the receive buffer. RTP_AUD_ERR_STATE without one. */
uint32_t rtp_aud_GetIntpolCount(rtp_aud_obj* obj, uint32_t* added, uint32_t* got);
uint32_t rtp_aud_ClearIntpolCount(rtp_aud_obj* obj);
/** Overflows of the receive buffer since the receive start: packets that found it full and the samples
 *  per channel of the oldest audio dropped for them (rtp_aud_buf_getoverflowcnt); not cleared by
 *  rtp_aud_ClearIntpolCount. Marshalled like the other calls. RTP_AUD_ERR_PARAM (null out),
 *  RTP_AUD_ERR_STATE without a receive buffer. */
uint32_t rtp_aud_GetOverflowCount(rtp_aud_obj* obj, uint32_t* cuts, uint32_t* dropped);
/**
 * How far the arrival times of the member's packets spread since the previous call, which starts a new
 * window: from the least transit time (arrival minus timestamp) to the one that nearly all packets
 * do not exceed (99.9 %), in whole ms; *packets gets the packets seen in the window.
 * Marshalled onto the session thread like the other API calls (blocks until it ran).
 * @return 0; RTP_AUD_ERR_PARAM for null outputs; RTP_AUD_ERR_STATE unless receiving; the API codes.
 */
uint32_t rtp_aud_GetArrivalSpread(rtp_aud_obj* obj, uint32_t* spread_ms, uint32_t* packets);
/** New keys; only while not sending and before the first packet after a receive start. */
uint32_t rtp_aud_UpdateSrtpInfo(rtp_aud_obj* obj, const RTP_SRTP_INFO* info);
/** Sends a raw datagram to the member; `direct` 0 through the session thread, else on the caller's
 *  thread. @return bytes sent or an error code. */
uint32_t rtp_aud_SendNonRtpData(rtp_aud_obj* obj, const uint8_t* data, uint32_t length, uint8_t direct);

/** Device callbacks, audio I/O thread; `pcm` belongs to the caller for the call. Return 0 or an error. */
int rtp_aud_cb_render(int device, void* obj, unsigned char* pcm, unsigned int bytes);
int rtp_aud_cb_capture(int device, void* obj, unsigned char* pcm, unsigned int bytes);
/** Reads the member's datagrams that wait on a shared socket (at most a cycle's worth) into the receive
 *  buffer, before the cycle renders; does nothing while the session thread reads or runs a call. */
void rtp_aud_cb_receive(void* obj);
/** The same read as rtp_aud_cb_render, as `count` interleaved frames of doubles (full scale 1.0, not
 *  rounded to 16 bits); `channels` must be the receive format's. Silence while nothing is delivered. */
int rtp_aud_cb_render_doubles(void* obj, double* frames, unsigned int channels, unsigned int count);

/** The session's linear codec (context = the session object). */
uint32_t rtp_aud_linear_change_byteorder_d(RTP_AUD_CODEC_IO* io);
uint32_t rtp_aud_linear_change_byteorder_e(RTP_AUD_CODEC_IO* io);
extern const RTP_AUD_CODEC_FUNCS default_codec_funcs;
