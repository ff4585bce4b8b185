#include "IVTMemberJournal.h"

#include <vtinternallog.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO {

namespace {

using Fields = std::map<std::string, std::string>;

void journalLog(const std::string& message, const Fields& fields) {
    addILog(message, fields, IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
}

std::string decimal(CONNECTION_STATE state) {
    return std::to_string(static_cast<int32_t>(state));
}

std::string decimal(REC_STATE state) {
    return std::to_string(static_cast<int32_t>(state));
}

/**
 * The journal: room id to (client id to entry). One recursive lock held by every operation from start
 * to end, so that readers never see a half-made change; recursive because removing a room's last
 * member clears the room with the same steps as `clear`.
 */
class VTMemberJournal final : public IVTMemberJournal {
public:
    VTMemberJournal() = default;
    ~VTMemberJournal() override = default;
    VTMemberJournal(const VTMemberJournal&) = delete;
    VTMemberJournal& operator=(const VTMemberJournal&) = delete;
    VTMemberJournal(VTMemberJournal&&) = delete;
    VTMemberJournal& operator=(VTMemberJournal&&) = delete;

    bool addMember(const roomMemberInfo& member) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (member.roomId.empty() || member.clientId.empty()) {
            return false;
        }
        journalLog("MemberJournal addMember", {{"clientId", member.clientId}, {"roomId", member.roomId}});
        VTMemberStateEntry& entry = m_rooms[member.roomId][member.clientId];
        entry = VTMemberStateEntry{};
        entry.memberInfo = member;
        return true;
    }

    bool delMember(const VTMemberIdentity& identity) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (identity.roomId.empty() || identity.clientId.empty()) {
            return false;
        }
        const auto room = m_rooms.find(identity.roomId);
        if (room == m_rooms.end()) {
            return false;
        }
        journalLog("MemberJournal delMember", {{"clientId", identity.clientId}, {"roomId", identity.roomId}});
        room->second.erase(identity.clientId);
        if (room->second.empty()) {
            (void)clear(identity.roomId);
        }
        return true;
    }

    void getMemberStateList(const std::string& roomId, VTMemberStateMap& out) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        out.clear();
        const auto room = m_rooms.find(roomId);
        if (room == m_rooms.end()) {
            return;
        }
        journalLog("MemberJournal getMemberStateList",
                   {{"roomId", roomId}, {"size", std::to_string(room->second.size())}});
        out = room->second;
    }

    bool updateState(const VTMemberIdentity& identity, const VTMemberState& state) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (identity.roomId.empty() || identity.clientId.empty() || state.valueless_by_exception()) {
            return false;
        }
        const auto room = m_rooms.find(identity.roomId);
        if (room == m_rooms.end()) {
            return false;
        }
        const auto member = room->second.find(identity.clientId);
        if (member == room->second.end()) {
            return false;
        }
        VTMemberStateEntry& entry = member->second;
        const bool isConnection = std::holds_alternative<CONNECTION_STATE>(state);
        if (isConnection) {
            entry.connectionState = std::get<CONNECTION_STATE>(state);
        } else {
            entry.memberInfo.recordingState = std::get<REC_STATE>(state);
        }
        journalLog("MemberJournal updateState", {{"clientId", identity.clientId},
                                                 {"roomId", identity.roomId},
                                                 {"type", isConnection ? "connection" : "rec"},
                                                 {"recState", decimal(entry.memberInfo.recordingState)},
                                                 {"connectionState", decimal(entry.connectionState)}});
        return true;
    }

    bool clear(const std::string& roomId) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto room = m_rooms.find(roomId);
        const std::size_t size = room == m_rooms.end() ? 0 : room->second.size();
        journalLog("MemberJournal clear", {{"roomId", roomId}, {"size", std::to_string(size)}});
        if (room != m_rooms.end()) {
            m_rooms.erase(room);
        }
        return true;
    }

private:
    std::recursive_mutex m_mutex;
    std::map<std::string, VTMemberStateMap> m_rooms;
};

}  // namespace

std::shared_ptr<IVTMemberJournal> IVTMemberJournal::getInstance() {
    return std::make_shared<VTMemberJournal>();
}

}  // namespace VELTRANO
