#pragma once

#include "VTRoomRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace VELTRANO {

/** State of the media connection to one member, as the journal records it. */
enum class CONNECTION_STATE : int32_t {
    noneReported = 0,  // nothing reported yet (a fresh entry)
    closed = 1,        // the connection failed, or its media session was closed
    settingUp = 2,     // a connection is being set up (peer request started, or signalling began)
    established = 3,   // DTLS-SRTP key agreement completed, SRTP runs
};

/** Key of one journal entry. */
struct VTMemberIdentity {
    std::string roomId;
    std::string clientId;

    VTMemberIdentity() = default;
    VTMemberIdentity(std::string room_id, std::string client_id)
        : roomId(std::move(room_id)), clientId(std::move(client_id)) {}

    bool operator==(const VTMemberIdentity&) const = default;
};

/** One member in the journal; `memberInfo.recordingState` is its recording state. */
struct VTMemberStateEntry {
    CONNECTION_STATE connectionState = CONNECTION_STATE::noneReported;
    roomMemberInfo memberInfo;
};

/** What `updateState` writes: the connection state or the recording state, by the alternative held. */
using VTMemberState = std::variant<CONNECTION_STATE, REC_STATE>;

/** Client id to entry, in client-id order. */
using VTMemberStateMap = std::map<std::string, VTMemberStateEntry>;

/**
 * Per room, every other member the room client knows of, with its connection and recording state. The
 * room client adds and removes members as room events pass; the session engine writes connection
 * states. Every operation is atomic (one lock per journal) and may be called from any thread.
 */
class IVTMemberJournal {
public:
    virtual ~IVTMemberJournal() = default;

    /** Adds or replaces the member of `member.roomId` (connection state back to 0, record copied).
     *  False, changing nothing, when the room id or the client id is empty. */
    virtual bool addMember(const roomMemberInfo& member) = 0;

    /** Removes the member; removes the room with its last member. False when either id is empty or the
     *  room is unknown; true when the room is known (also when the member was not in it). */
    virtual bool delMember(const VTMemberIdentity& identity) = 0;

    /** Empties `out`, then copies the room's entries into it (nothing for an unknown room). */
    virtual void getMemberStateList(const std::string& roomId, VTMemberStateMap& out) = 0;

    /** Writes the connection state or the recording state of an existing entry. False, changing
     *  nothing, when either id is empty or the room or member is unknown; never creates an entry. */
    virtual bool updateState(const VTMemberIdentity& identity, const VTMemberState& state) = 0;

    /** Removes the room and all its members; true (also for an unknown room). */
    virtual bool clear(const std::string& roomId) = 0;

    /** A new, empty journal. Every call makes a new one; the room client's factory makes one and hands
     *  it to the session engine through `getRoomMemberJournal`. */
    static std::shared_ptr<IVTMemberJournal> getInstance();

protected:
    IVTMemberJournal() = default;
    IVTMemberJournal(const IVTMemberJournal&) = default;
    IVTMemberJournal& operator=(const IVTMemberJournal&) = default;
    IVTMemberJournal(IVTMemberJournal&&) = default;
    IVTMemberJournal& operator=(IVTMemberJournal&&) = default;
};

}  // namespace VELTRANO
