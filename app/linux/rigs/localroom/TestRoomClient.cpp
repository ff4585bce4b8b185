/*
 * Passes room queries and commands on to a shared service, and brings the service's events to this
 * client's journal and receivers. The client holds the service only weakly, so either may go
 * first; once the service is gone, forwarded calls answer false. Session fields are written here
 * under the service's mutex, while the journal pointer has a mutex of its own and the state is
 * atomic. Incoming events take the opposite path through deliver(), which updates the journal
 * before it calls the receivers.
 */
#include "TestRoomClient_internal.h"

#include "TestRoomService.h"

#include <VTMemberJournalUpdate.h>

#include <utility>

namespace VELTRANO::TestRoom {

namespace {

/** Runs a command on the service, or answers `fallback` when the service is gone. */
template <class Result, class Command>
Result withService(const std::weak_ptr<TestRoomService>& weak, Result fallback, Command command) {
    // The shared pointer keeps the service alive until the command returns, even if its last other
    // owner lets go meanwhile.
    const std::shared_ptr<TestRoomService> service = weak.lock();
    if (!service) {
        return fallback;
    }
    // Runs at once on the caller's thread, which is why the commands below may capture their
    // arguments by reference.
    return command(*service);
}

}  // namespace

// The journal is the one getInstance() returns until setMemberJournal() puts another in its place.
TestRoomClient::TestRoomClient(std::weak_ptr<TestRoomService> service)
    : m_service(std::move(service)), m_journal(IVTMemberJournal::getInstance()) {}

TestRoomClient::~TestRoomClient() {
    if (const auto service = m_service.lock()) {
        // Passes ids instead of the client: in a destructor shared_from_this() can no longer give
        // out an owner.
        service->clientGone(session.clientId, session.mainRoomId, session.linkRoomId);
    }
}

// With the service gone `out` stays as the caller passed it, so the result must be checked before
// reading it. The same goes for the two member queries below.
bool TestRoomClient::getCurrentRoomInfo(const std::string& roomId, roomInfo& out) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientGetRoomInfo(roomId, out); });
}

bool TestRoomClient::getCurrentRoomMemberInfo(const std::string& roomId, const std::string& clientId,
                                              roomMemberInfo& out) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientGetMemberInfo(roomId, clientId, out); });
}

bool TestRoomClient::getCurrentRoomAllMembersInfo(const std::string& roomId,
                                                  std::vector<roomMemberInfo>& out) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientGetAllMembers(roomId, out); });
}

// Returns an owning pointer, so a journal replaced right afterwards stays alive for the caller.
std::shared_ptr<IVTMemberJournal> TestRoomClient::getRoomMemberJournal() {
    std::lock_guard<std::mutex> lock(m_journalMutex);
    return m_journal;
}

// Without a service the account is dropped and the session stays unchanged.
void TestRoomClient::setAccountDataSource(std::shared_ptr<AccountDataSource> account) {
    if (const auto service = m_service.lock()) {
        {
            // The inner block releases the service's mutex before clientAccountChanged() runs.
            // Calling it with the mutex held would deadlock if it locks that mutex itself.
            std::lock_guard<std::mutex> lock(service->m_mutex);
            session.account = std::move(account);
        }
        service->clientAccountChanged(*this);
    }
}

void TestRoomClient::setURIDataSource(std::shared_ptr<UriDataSource> uris) {
    if (const auto service = m_service.lock()) {
        std::lock_guard<std::mutex> lock(service->m_mutex);
        session.uris = std::move(uris);
    }
}

// A delivery that has already fetched the old journal finishes with that one; later events go to
// the new one.
void TestRoomClient::setMemberJournal(std::shared_ptr<IVTMemberJournal> journal) {
    std::lock_guard<std::mutex> lock(m_journalMutex);
    m_journal = std::move(journal);
}

// Hands over the client itself, unlike the queries above, so the service knows who is asking. The
// commands below do the same.
bool TestRoomClient::prepare() {
    return withService(m_service, false, [&](TestRoomService& s) { return s.clientPrepare(*this); });
}

bool TestRoomClient::cleanUp() {
    return withService(m_service, false, [&](TestRoomService& s) { return s.clientCleanUp(*this); });
}

// Reads the atomic alone, so it needs no lock and still answers after the service is gone. `out`
// and the return value are the same single reading.
IVTRoom::ClientState TestRoomClient::getState(ClientState& out) {
    out = m_state.load();
    return out;
}

// A false result does not tell a refusal by the service from a service that is gone.
bool TestRoomClient::createRoom(const roomCreateParam& param) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientCreateRoom(*this, param); });
}

bool TestRoomClient::setRoomState(const roomStateParam& param) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientSetRoomState(*this, param); });
}

bool TestRoomClient::enterRoom(const roomEnterParam& param) {
    return withService(m_service, false, [&](TestRoomService& s) { return s.clientEnterRoom(*this, param); });
}

bool TestRoomClient::setRoomAttribute(const roomInfo& room) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientSetRoomAttribute(*this, room); });
}

bool TestRoomClient::leaveRooom(const std::string& roomId, bool forceRequest) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientLeaveRoom(*this, roomId, forceRequest); });
}

bool TestRoomClient::destroyRoom(const roomDestroyParam& param) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientDestroyRoom(*this, param); });
}

bool TestRoomClient::sendChatMessage(const roomChatMessage& message) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientSendChatMessage(*this, message); });
}

bool TestRoomClient::setRecState(const roomRecStateInfo& state) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientSetRecState(*this, state); });
}

bool TestRoomClient::ejectMember(const ejectParam& param) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientEjectMember(*this, param); });
}

bool TestRoomClient::sendUserMessage(const roomUserMessage& message) {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientSendUserMessage(*this, message); });
}

bool TestRoomClient::requestConnection(const std::string& partnerClientId, const std::string& roomId,
                                       const std::string& connectionRequestType) {
    return withService(m_service, false, [&](TestRoomService& s) {
        return s.clientRequestConnection(*this, partnerClientId, roomId, connectionRequestType);
    });
}

// Receivers belong to the client, so adding and removing them works without the service.
bool TestRoomClient::addRoomEventReceiver(const RoomEventReceiver& receiver, void* owner) {
    return m_receivers.add(receiver, owner);
}

bool TestRoomClient::delRoomEventReceiver(const RoomEventReceiver& receiver) {
    return m_receivers.remove(receiver);
}

bool TestRoomClient::restoreConnection() {
    return withService(m_service, false,
                       [&](TestRoomService& s) { return s.clientRestoreConnection(*this); });
}

// The journal comes first, so a receiver that looks up a member there finds this event already
// applied. A null journal skips only that step; the receivers are still called. m_journalMutex is
// held just while the pointer is fetched, so a receiver may itself call setMemberJournal() or
// getRoomMemberJournal().
void TestRoomClient::deliver(const RoomEventObject& event) {
    if (const std::shared_ptr<IVTMemberJournal> journal = getRoomMemberJournal()) {
        // settingUp has to be written before the event is applied; the other way round it would
        // overwrite any state the result itself brings.
        if (event.kind == RoomEventKind::peerConnectionResult) {
            (void)journal->updateState(
                VTMemberIdentity(event.connectionInfo.roomId, event.connectionInfo.remoteClientId),
                VTMemberState(CONNECTION_STATE::settingUp));
        }
        applyRoomEventToMemberJournal(*journal, event);
    }
    m_receivers.deliver(event);
}

}  // namespace VELTRANO::TestRoom
