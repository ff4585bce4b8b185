#pragma once
/*
 * The room flow on the engine thread: room events from the room client, the engine's own room entry,
 * member look-up and the small shared helpers of the room flow. Private to the session engine and its
 * tests.
 */

#include "rtp_ses_obj_internal.h"

#include <IVTMemberJournal.h>
#include <RoomEventObject.h>
#include <VTRoomDelegate.h>

#include <cstdint>
#include <memory>
#include <string>

/* ---- Shared helpers ---- */

/** Maps a room result to the engine's code: the listed results to their codes, 0 to 0, any other value v
 *  to -|v|. Pure. */
uint32_t map_err_vtroom(int32_t result);

/** The room client's member journal, empty when the data source is gone. Engine thread. */
std::shared_ptr<VELTRANO::IVTMemberJournal> getJournalPtr(RTP_SES_OBJ* obj);

/** Writes a member's connection or recording state into the journal; nothing without a journal. */
void updateJournal(RTP_SES_OBJ* obj, const std::string& room_id, const std::string& client_id,
                   const VELTRANO::VTMemberState& state);

/** The slot of the member with the same client id and room kind; refreshes `member` from the slot when
 *  found. Null when there is none. Engine thread. */
RTP_SES_REMOTE_INFO* find_remoteinfo_from_memberid(RTP_SES_OBJ* obj, rtp_ses::MemberID& member);

/** Ends a room connection: the linked room's peer slot is freed, the linked room left, its state reset. */
void clear_roomcon_sts(RTP_SES_OBJ* obj);

/** Empties both certificate records (key bytes zeroed). */
void rtp_ses_clear_certs(RTP_SES_OBJ* obj);

/** Registers the engine's receiver with the room client; false when the client is gone or refuses. */
bool rtp_ses_register_room_events(RTP_SES_OBJ* obj);

/** Removes the engine's receiver from the room client, if registered. */
void rtp_ses_unregister_room_events(RTP_SES_OBJ* obj);

/** A usable own format: 11025/12000/22050/24000/44100/48000 Hz, 1 or 2 channels, 16 bits, codec below 5. */
bool validate_audio_format(const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec);

/** The join steps shared by rtp_ses_Join and the room connection (engine thread). */
uint32_t rtp_ses_join_room(RTP_SES_OBJ* obj, RTP_SES_JOININFO* join);

/* ---- Room events ---- */

/** The receiver registered with the room client: copies the event into the room-event pool. Runs on the
 *  room client's threads; false when the module does not run or the pool is full. */
bool callback_vtroom_event_receiver(VELTRANO::RoomEventObject& event);

/** The engine-thread handler of one room event. */
void vtroom_event_receiver(VELTRANO::RoomEventObject& event);

/** Kind 2: the outcome of the engine's own entry into the own or the linked room. */
void rtp_ses_room_entered(RTP_SES_OBJ* obj, const VELTRANO::RoomEventObject& event, bool linked);

/** Kind 4: a peer-to-peer path to a member is ready (or failed). */
void rtp_ses_peer_connection_result(RTP_SES_OBJ* obj, const VELTRANO::RoomEventObject& event);

/** Sends a context's parameters to its member (activation and every resend). */
void send_signaling_message(RTP_SES_SIGNALING_CTX* ctx, RTP_SES_OBJ* obj);

/** Starts restoring the service connection unless a restore is running. */
void start_vtroom_restore_process(RTP_SES_OBJ* obj);

/** One attempt to restore the service connection. */
bool try_vtroom_restore(RTP_SES_OBJ* obj);

/* ---- Seams to the parts that join the engine later ---- */

/** Starts the own room's signalling with the room client once the own room is entered; true when it
 *  runs. */
typedef bool (*RTP_SES_SIGNALING_START_FN)(RTP_SES_OBJ* obj,
                                           const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate,
                                           const std::string& room_id, const std::string& own_client_id);

/** Replaces the signalling start (null: the engine's own). Tests only; set it while the module is stopped. */
void rtp_ses_test_SetSignalingStart(RTP_SES_SIGNALING_START_FN start);

/** The signalling start in use. */
RTP_SES_SIGNALING_START_FN rtp_ses_signaling_start();

/** A certificate creator for the instance: two certificates renewed every 300 s (tests may choose
 *  others). Null when its worker cannot be started. */
std::unique_ptr<VELTRANO::Cert::VTPeriodicCertCreator> rtp_ses_make_cert_creator(
    const std::shared_ptr<RTP_SES_CN_PROVIDER>& provider);

/** Copies the creator's current certificates into `certs` (waiting up to 15 s for the first set); false,
 *  with the count logged, unless there are exactly two. */
bool rtp_ses_take_current_certs(RTP_SES_OBJ* obj);

/** Key size and count of the certificates the engine's creator makes (0: the system's 4096 bits and 2
 *  certificates). Tests only; set them while the module is stopped. */
void rtp_ses_test_SetCertCreatorParams(uint32_t key_bits, uint32_t num_certs);
