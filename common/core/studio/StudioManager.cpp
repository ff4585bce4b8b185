/*
 * Runs the user's stay in a room, from pressing the engine's enter button to clearing up after
 * leaving. Actions press engine widgets or call the room delegate, and the outcome comes back
 * later as a room event on the main broadcaster, which handleRoomNotification routes to the
 * handler that updates consoles, room data or the connection to a linked room. Changes are
 * announced with broadcastWidget, after which listeners read the new value through the getters.
 * Three mutexes guard the shared state: one for the current room and the saved studio contexts,
 * one for chat, and a recursive one for consoles and member fader values. Call initialize before
 * room events are expected and finalize to stop them.
 */
#include "StudioManager.h"

#include "Studio.h"

#include <AccountDataSource.h>
#include <ChatControllerDelegate.h>
#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <CommunityDataSource.h>
#include <CommunityDelegate.h>
#include <DeploymentParams.h>
#include <JsonSerializer.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <LogCreatorDelegate.h>
#include <NavigatorDelegate.h>
#include <PreferencesDataSource.h>
#include <PreferencesDelegate.h>
#include <ProfileDataSource.h>
#include <QLApp.h>
#include <QLViewState.h>
#include <ReceptionDataSource.h>
#include <ReceptionDelegate.h>
#include <RecorderDataSource.h>
#include <RecorderDelegate.h>
#include <IRoomEditor.h>
#include <RoomEventObject.h>
#include <RoomLinkBuilder.h>
#include <SystemDataSource.h>
#include <TwitterUtility.h>
#include <UriDataSource.h>
#include <VTRoomDelegate.h>
#include <web_encoding.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <sstream>

namespace VELTRANO {

namespace {

constexpr int kMainPanel = 0;
constexpr std::int32_t kRoomOnline = 1;
constexpr std::int32_t kRoomOffline = 0;
// Converts between the stored monitor volume and the fader's integer position. enteredMainRoom
// multiplies and truncates, ownClientLeft divides: a stored 0.5 becomes position 108, and 108 /
// 216.0 is stored as 0.5 again. Both directions must use the same scale.
constexpr double kVolumeScale = 216.0;
// The same conversion for the monitor's pan: a stored 0.5 becomes position 127.
constexpr double kPanScale = 254.0;

// Splits at commas, trims spaces and tabs around each piece and drops blank pieces, so " a1, ,b2 "
// gives "a1" and "b2". Empty text gives an empty list.
std::vector<std::string> splitIds(const std::string& text) {
    std::vector<std::string> ids;
    std::stringstream stream(text);
    std::string id;
    while (std::getline(stream, id, ',')) {
        id.erase(0, id.find_first_not_of(" \t"));
        // For a blank piece the line above has already emptied the string, so the search returns
        // npos, npos + 1 wraps to 0, and erase(0) on an empty string is harmless.
        id.erase(id.find_last_not_of(" \t") + 1);
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    return ids;
}

/** The invitations as the pages read them. */
struct InvitationList {
    // A reference, not a copy, so the vector must outlive this object.
    // getRoomInvitationsJsonString builds it as a temporary for a single serialize call.
    const std::vector<RoomInvitation>& invitations;

    // Writes the array by hand to control its shape. makeArray turns the node into a JSON array,
    // so an empty list comes out as [] and the entries carry no generated names. Each startNode
    // needs its finishNode, or the nesting breaks.
    void save(cereal::JSONOutputArchive& archive) const {
        archive.setNextName("invitations");
        archive.startNode();
        archive.makeArray();
        for (const RoomInvitation& invitation : invitations) {
            archive.startNode();
            archive(cereal::make_nvp("timestamp", invitation.timestamp),
                    cereal::make_nvp("inviterRoomId", invitation.inviterRoomId),
                    cereal::make_nvp("targetRoomId", invitation.targetRoomId),
                    cereal::make_nvp("linkRoomId", invitation.linkRoomId));
            archive.finishNode();
        }
        archive.finishNode();
    }
};

}  // namespace

// The dependency and the room delegate are held weakly, so each use has to lock them and cope with
// their being gone. The engine is a plain pointer that may be null. Subscribing is left to
// initialize because weak_from_this does not work until a shared_ptr owns the object.
StudioManager::StudioManager(const std::shared_ptr<StudioManagerDependency>& dependency,
                             const std::shared_ptr<VTRoomDelegate>& room,
                             const std::shared_ptr<WidgetManager>& widgets, QLApp* engine)
    : WidgetBroadcastProvider(widgets),
      m_dependency(dependency),
      m_room(room),
      m_engine(engine),
      m_test_bot_user_ids(splitIds(qlconstparam::GetParam(kTestBotUserIdsParameter))) {}

void StudioManager::initialize() {
    const auto main = BroadcastProvider::broadcaster();
    if (!main) {
        return;
    }
    // The callbacks capture this weak pointer instead of `this`, so a subscription neither keeps
    // the manager alive nor runs on a destroyed one. The manager must already be owned by a
    // shared_ptr here, or the pointer is empty and every callback does nothing.
    const std::weak_ptr<StudioManager> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::profileUpdated, [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->applySelfProfile();
        }
    });
    main->subscribe(weak, Notification::Key::userCacheUpdated, [weak](const Notification& notification) {
        if (const auto self = weak.lock()) {
            self->applyUserProfile(notification.subject());
        }
    });
    main->subscribe(weak, Notification::Key::consoleRemoved, [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->broadcastWidget(clientIdsWidget, std::string());
        }
    });
    // The payload pointer is tested because a notification without a RoomEventObject yields null.
    // The event is handled within this callback, since the reference passed on belongs to the
    // notification.
    main->subscribe(weak, Notification::Key::roomEvent, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* event = notification.payload<RoomEventObject>();
        if (self && event != nullptr) {
            self->handleRoomNotification(*event);
        }
    });
}

// Unsubscribes with the same weak identity that initialize subscribed with, which covers all four
// subscriptions in one call.
void StudioManager::finalize() {
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->unsubscribe(weak_from_this());
    }
}

// ---- The current room -------------------------------------------------------------------------------

std::optional<RoomProperty> StudioManager::getProperty() const {
    // Returns a copy taken under the lock, so callers work on a snapshot that a later change does
    // not touch. The mutex is not recursive: code that already holds m_property_mutex must read
    // m_property directly instead of calling this.
    std::lock_guard<std::mutex> lock(m_property_mutex);
    return m_property;
}

std::optional<std::string> StudioManager::getPropertyJsonString() const {
    const std::optional<RoomProperty> property = getProperty();
    if (!property) {
        return std::nullopt;
    }
    std::string text = JsonSerializer::serialize(*property);
    // A serialization that produced no text is reported as no value, so callers never receive an
    // empty string as JSON.
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

std::string StudioManager::getLink() const {
    const std::optional<RoomProperty> property = getProperty();
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    if (!property || !uri) {
        return std::string();
    }
    return RoomLinkBuilder::buildRoomLink(uri->getWebApiUri(), *property);
}

// Dereferences m_engine without a test, so callers have to make sure it is not null first. The
// same holds for pressMain, which goes through here.
QLWidgetBinder* StudioManager::mainWidget(int widget_id) const {
    return m_engine->Target(widget_id, kMainPanel, std::string());
}

Studio* StudioManager::studio() const {
    return m_engine != nullptr ? &m_engine->getStudio() : nullptr;
}

QLPanelMember* StudioManager::panelOf(const std::string& client_id) const {
    Studio* const own = studio();
    return own != nullptr ? own->getPanelMember(client_id) : nullptr;
}

// Does nothing for an empty room id or when the room delegate is gone. Callers get no result, so
// they cannot tell whether the state was really changed.
void StudioManager::setOwnRoomState(const std::string& room_id, std::int32_t state) const {
    const auto room = m_room.lock();
    if (room_id.empty() || !room) {
        return;
    }
    // The outcome comes back as room event 1, which the studio does not need.
    (void)room->setRoomState(VTRoomDelegate::roomStateParam{room_id, state});
}

// ---- Entering and leaving ---------------------------------------------------------------------------

bool StudioManager::enter() {
    const auto dependency = m_dependency.lock();
    const auto lifecycle_source = dependency ? dependency->lifecycleDataSource() : nullptr;
    const auto lifecycle = dependency ? dependency->lifecycleDelegate() : nullptr;
    const auto reception_source = dependency ? dependency->receptionDataSource() : nullptr;
    const auto reception = dependency ? dependency->receptionDelegate() : nullptr;
    // Everything needed is checked before the session state is touched, so this early return
    // leaves the state as it was. The later failures have to put it back to none themselves.
    if (m_engine == nullptr || !lifecycle_source || !lifecycle || !reception_source || !reception ||
        !m_engine->isApplicationEngine()) {
        return false;
    }
    m_engine->display_message(0);
    lifecycle->setSessionState(SessionState::preparing);
    if (!reception_source->canEnter()) {
        lifecycle->setSessionState(SessionState::none);
        return false;
    }
    // Nominee, parameter and password are copied out before unnominate is called below, because
    // the rest of the entry works with them after the nomination has been withdrawn.
    const std::optional<RoomProperty> nominee = reception_source->getNominee();
    const std::optional<ReceptionParameter> parameter = reception_source->getParameter();
    const std::optional<std::string> password = reception_source->getPassword();
    const auto editor = dependency->roomEditorDataSource();
    if (!nominee || !parameter || !editor) {
        lifecycle->setSessionState(SessionState::none);
        return false;
    }
    reception->unnominate(true);
    // The state is read again after unnominate. If it has gone back to none in the meantime, the
    // entry was called off, and carrying on would enter a room nobody is waiting for.
    if (lifecycle_source->getSessionState() == SessionState::none) {
        return false;
    }
    lifecycle->setSessionState(SessionState::entering);

    m_is_owner = editor->hasRoom(nominee->id);
    broadcastWidget(ownerWidget, std::string());
    m_is_own_room_online = false;
    if (m_is_owner) {
        // Despite its name, the flag records that this entry is what turned an offline room
        // online, and exit uses it to turn the room offline again. An offline room gives true; a
        // room already online gives false and exit leaves it alone. A successful entry clears the
        // flag in enteredMainRoom, so normally it matters when entering did not succeed.
        m_is_own_room_online = nominee->parameter.status == RoomStatus::offline;
        setOwnRoomState(nominee->id, kRoomOnline);
    }
    // The engine's fields for room id and password must be filled before the enter button is
    // pressed further down, since the button takes no arguments.
    mainWidget(MainWidget::roomId)->DoIt(nominee->id);
    if (password) {
        mainWidget(MainWidget::password)->DoIt(*password);
    }
    m_is_temporary = parameter->mode == kTemporaryMode;
    // A temporary stay neither restores a saved context here nor saves one in exit, so it cannot
    // overwrite what was kept from a regular stay. Restoring comes before the members arrive, so
    // that chooseInitialVolume finds their saved fader values.
    if (!m_is_temporary) {
        restoreContext(nominee->id);
    }
    RoomProperty current = *nominee;
    // For a nomination-only room the lock flag follows the password at hand: it is set when a
    // password is present and not empty, and cleared otherwise. Other rooms keep the flag of the
    // nominee.
    if (current.isNominationOnly) {
        current.isLocked = password && !password->empty();
    }
    {
        std::lock_guard<std::mutex> lock(m_property_mutex);
        m_property = current.maskedClone();
    }
    broadcastWidget(propertyWidget, std::string());
    // Members of the room are numbered from 0 in order of arrival; memberEntered passes this value
    // on and then raises it.
    m_entry_counter = 0;
    m_engine->getStudio().setMemberVolumeAndPanpot(kUntrustedVolume, kCentrePan);
    // Temporary mode takes precedence over ownership: an owner entering in temporary mode presses
    // enterTemporarily, not enterAsOwner.
    mainWidget(m_is_temporary ? MainWidget::enterTemporarily
               : m_is_owner   ? MainWidget::enterAsOwner
                              : MainWidget::enterAsGuest)
        ->DoIt();
    const auto log = dependency->logCreatorDelegate();
    // Tags are logged for the owner's own entries only. The property is read back through
    // getProperty, so the logged values come from the stored masked copy.
    if (const std::optional<RoomProperty> property = getProperty(); m_is_owner && log && property) {
        const RoomParameter& room = property->parameter;
        log->sendSelectedRoomTags(property->id, room.name.value_or(std::string()),
                                  room.presetTags.value_or(std::vector<std::string>()),
                                  room.customTags.value_or(std::vector<std::string>()));
    }
    return true;
}

// True means that the leave button was pressed, not that the room has been left. Leaving completes
// when the leftRoom event reaches ownClientLeft, which calls exit.
bool StudioManager::requestExit() {
    const auto dependency = m_dependency.lock();
    const auto lifecycle = dependency ? dependency->lifecycleDelegate() : nullptr;
    if (m_engine == nullptr || !lifecycle) {
        return false;
    }
    QLWidgetBinder* leave = mainWidget(MainWidget::leave);
    if (leave->ViewState() != QL_VIEW_STATE_SHOW) {
        return false;
    }
    // Must be set before the button is pressed: ownClientLeft calls exit only if it finds the
    // state selfExiting.
    lifecycle->setSessionState(SessionState::selfExiting);
    leave->DoIt();
    return true;
}

// The order matters: whatever needs the room id, the chat or the member values runs first, then
// these are cleared, and the session state goes to none last. Calling it again after that returns
// true without doing anything.
bool StudioManager::exit() {
    const auto dependency = m_dependency.lock();
    const auto lifecycle_source = dependency ? dependency->lifecycleDataSource() : nullptr;
    const auto lifecycle = dependency ? dependency->lifecycleDelegate() : nullptr;
    if (!lifecycle_source || !lifecycle) {
        return false;
    }
    if (lifecycle_source->getSessionState() == SessionState::none) {
        return true;
    }
    // Has to run while the property is still set, as it supplies the room id.
    if (const std::optional<RoomProperty> property = getProperty(); m_is_own_room_online && property) {
        setOwnRoomState(property->id, kRoomOffline);
    }
    const auto preferences = dependency->preferencesDataSource();
    if (m_engine != nullptr && preferences && preferences->isEnabledAutoMuteIntoLobby()) {
        mainWidget(MainWidget::mute)->DoIt(true);
    }
    if (const auto chat = dependency->chatControllerDelegate()) {
        chat->discardQueuedChatMessages();
    }
    // Must come before the clearing below, because storeContext copies the room id, chat, member
    // fader values and take counter that are reset there.
    if (!m_is_temporary) {
        storeContext();
    }
    {
        // The scope ends before the broadcast, so a listener that calls getProperty in response
        // does not meet a mutex that is still held. The other locked blocks that are followed by a
        // broadcast keep to the same pattern.
        std::lock_guard<std::mutex> lock(m_property_mutex);
        m_property.reset();
    }
    broadcastWidget(propertyWidget, std::string());
    m_is_owner = false;
    broadcastWidget(ownerWidget, std::string());
    m_is_temporary = false;
    m_is_own_room_online = false;
    m_invitations.clear();
    broadcastWidget(invitationsWidget, std::string());
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        m_chat_messages.clear();
    }
    broadcastWidget(chatMessageListWidget, std::string());
    setChatContext(ChatContext());
    {
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        m_member_contexts.clear();
    }
    if (const auto recorder = dependency->recorderDelegate()) {
        recorder->resetTake();
    }
    lifecycle->setSessionState(SessionState::none);
    // Posted rather than delivered in place, and only after the state is none, so subscribers see
    // a studio that has been left completely.
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->postOnMainThread(Notification(Notification::Key::studioExited));
    }
    return true;
}

void StudioManager::turnOwnRoomOnlineForRejoin() {
    const std::optional<RoomProperty> property = getProperty();
    if (!m_is_owner || !property) {
        return;
    }
    // existsOtherMember has three outcomes, and only a definite false sets the flag. With other
    // members present, or when this cannot be determined, the comparison is false, and a later
    // exit will not take the room offline.
    m_is_own_room_online = existsOtherMember() == false;
    setOwnRoomState(property->id, kRoomOnline);
}

// True when a console exists that is neither the user's own nor the linked room's, false when
// there is none, and no value when the account or the engine is unavailable. Don't test the
// optional itself as if it were the answer.
std::optional<bool> StudioManager::existsOtherMember() const {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    Studio* const own = studio();
    if (!account || own == nullptr) {
        return std::nullopt;
    }
    const std::string self = account->getClientId();
    const std::shared_ptr<Console> link = own->getRack()->getRoomConnectionConsole();
    for (const std::string& client_id : own->getAllClientIds()) {
        if (client_id != self && !(link && link->getClientId() == client_id)) {
            return true;
        }
    }
    return false;
}

// ---- Member data -------------------------------------------------------------------------------------

template <typename Value, typename Read>
std::optional<Value> StudioManager::readMember(const std::string& client_id, Read read) const {
    // Common path of the per-member getters. `read` runs under the lock and its result is copied
    // into the return value, so no reference into a console leaves this method. Without an engine
    // or a console for the id the result is nullopt.
    std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
    Studio* const own = studio();
    const std::shared_ptr<Console> console = own != nullptr ? own->getRack()->getConsole(client_id) : nullptr;
    if (!console) {
        return std::nullopt;
    }
    return std::optional<Value>(read(*console));
}

template <typename Apply>
void StudioManager::setMember(const std::string& client_id, Widget widget, Apply apply) {
    {
        // Common path of the per-member setters. The change is made under the lock and announced
        // after it is released. An unknown client id returns before the broadcast, so listeners
        // hear of no change that did not happen.
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        Studio* const own = studio();
        const std::shared_ptr<Console> console =
            own != nullptr ? own->getRack()->getConsole(client_id) : nullptr;
        if (!console) {
            return;
        }
        apply(*console);
    }
    broadcastWidget(widget, client_id);
}

std::vector<std::string> StudioManager::getClientIds() const {
    Studio* const own = studio();
    return own != nullptr ? own->getAllClientIds() : std::vector<std::string>();
}

std::optional<int64_t> StudioManager::getMemberIndex(const std::string& client_id) const {
    return readMember<int64_t>(client_id, [](const Console& console) { return console.getIndex(); });
}

std::optional<int64_t> StudioManager::getMemberEntryIndex(const std::string& client_id) const {
    return readMember<int64_t>(client_id, [](const Console& console) { return console.getEntryIndex(); });
}

std::optional<MemberState> StudioManager::getMemberState(const std::string& client_id) const {
    return readMember<MemberState>(client_id,
                                   [](const Console& console) { return console.getMemberState(); });
}

std::optional<std::string> StudioManager::getUserId(const std::string& client_id) const {
    return readMember<std::string>(client_id, [](const Console& console) { return console.getUserId(); });
}

std::optional<std::string> StudioManager::getNickname(const std::string& client_id) const {
    return readMember<std::string>(client_id, [](const Console& console) { return console.getNickname(); });
}

std::optional<Avatar> StudioManager::getAvatar(const std::string& client_id) const {
    return readMember<Avatar>(client_id, [](const Console& console) { return console.getAvatar(); });
}

std::optional<std::string> StudioManager::getAvatarJsonString(const std::string& client_id) const {
    return readMember<std::string>(client_id,
                                   [](const Console& console) { return console.getAvatar().jsonString(); });
}

std::optional<PartParameter> StudioManager::getPart(const std::string& client_id) const {
    return readMember<PartParameter>(client_id, [](const Console& console) { return console.getPart(); });
}

std::optional<std::string> StudioManager::getPartJsonString(const std::string& client_id) const {
    return readMember<std::string>(client_id,
                                   [](const Console& console) { return console.getPart().jsonString(); });
}

std::optional<int64_t> StudioManager::getCheckInTime(const std::string& client_id) const {
    return readMember<int64_t>(client_id, [](const Console& console) { return console.getCheckInTime(); });
}

bool StudioManager::isRoomConnection(const std::string& client_id) const {
    Studio* const own = studio();
    return own != nullptr && own->getRack()->isRoomConnection(client_id);
}

// This setter and the four below differ in the field they set and the widget they announce. They
// do not compare with the old value, so setting the same value again still broadcasts.
void StudioManager::setMemberState(const std::string& client_id, MemberState state) {
    setMember(client_id, memberStateWidget, [state](Console& console) { console.setMemberState(state); });
}

void StudioManager::setUserId(const std::string& client_id, const std::string& user_id) {
    setMember(client_id, userIdWidget, [&user_id](Console& console) { console.setUserId(user_id); });
}

void StudioManager::setNickname(const std::string& client_id, const std::string& nickname) {
    setMember(client_id, nicknameWidget, [&nickname](Console& console) { console.setNickname(nickname); });
}

void StudioManager::setAvatar(const std::string& client_id, const Avatar& avatar) {
    setMember(client_id, avatarWidget, [&avatar](Console& console) { console.setAvatar(avatar); });
}

void StudioManager::setPart(const std::string& client_id, const PartParameter& part) {
    setMember(client_id, partWidget, [&part](Console& console) { console.setPart(part); });
}

void StudioManager::setMemberIndex(const std::string& client_id, std::int64_t index, bool keep_volume) {
    bool attached = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        Studio* const own = studio();
        const std::shared_ptr<Console> console =
            own != nullptr ? own->getRack()->getConsole(client_id) : nullptr;
        // A console already at this index is left alone, so a repeated call neither broadcasts
        // again nor resets a fader the user has moved since.
        if (console && console->getIndex() != index) {
            own->setPanelMember(client_id, index);
            QLPanelMember* panel = own->getPanelMember(client_id);
            // The index is read back because setPanelMember reports nothing here. Only a console
            // that really has the new index and a panel counts as attached; otherwise nothing is
            // announced and no volume is set.
            if (panel != nullptr && console->getIndex() == index) {
                panel->setEntityId(client_id);
                attached = true;
            }
        }
    }
    if (!attached) {
        return;
    }
    broadcastWidget(memberIndexWidget, client_id);
    // Needs the panel bound above, since the faders are reached through it. It runs after the
    // broadcast and outside the member lock.
    if (!keep_volume) {
        chooseInitialVolume(client_id);
    }
}

// Defaults to suppression when the preferences are unavailable, so an unknown setting leads to the
// lower-trust choice.
bool StudioManager::suppressesUntrustedVolume() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    return !preferences || preferences->isEnabledSuppressUntrustedVolume();
}

// Picks the first volume in a fixed order: the member's saved fader values win, then the trusted
// volume if suppression is off, then the trust test below. Saved values also restore the pan; the
// other two cases leave it alone.
void StudioManager::chooseInitialVolume(const std::string& client_id) {
    if (restoreMemberContext(client_id)) {
        return;
    }
    if (!suppressesUntrustedVolume()) {
        forceFaders(client_id, kTrustedVolume, std::nullopt);
        return;
    }
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    const auto community = dependency ? dependency->communityDataSource() : nullptr;
    // Trust cannot be judged without both sources, so the fader stays where it is.
    if (!profile || !community) {
        return;
    }
    const std::optional<User> user = community->getUser(getUserId(client_id).value_or(std::string()));
    // A user missing from the community data stays untrusted, even in a private room, because the
    // test below needs the user's record.
    bool trusted = false;
    if (user) {
        const UserProperty& member = user->property;
        const std::optional<RoomProperty> room = getProperty();
        // One match is enough: the user's own account on another client, a listed test bot, a user
        // marked as favourite, or a private room. In a public room, a known user who is none of
        // the first three gets kUntrustedVolume; the same user in a private room gets
        // kTrustedVolume.
        trusted = member.userId == profile->getUserId() ||
                  std::find(m_test_bot_user_ids.begin(), m_test_bot_user_ids.end(), member.userId) !=
                      m_test_bot_user_ids.end() ||
                  member.isFavoredByMe.value_or(false) ||
                  (room && room->parameter.visibility == RoomVisibility::privateRoom);
    }
    forceFaders(client_id, trusted ? kTrustedVolume : kUntrustedVolume, std::nullopt);
}

// An absent volume or pan means that this fader is left as it is, not that it is set to zero.
// Without a panel for the client nothing happens.
void StudioManager::forceFaders(const std::string& client_id, std::optional<int> volume,
                                std::optional<int> pan) const {
    QLPanelMember* panel = panelOf(client_id);
    if (panel == nullptr) {
        return;
    }
    if (volume) {
        panel->volume.ForceDoIt(*volume);
    }
    if (pan) {
        panel->panpot.ForceDoIt(*pan);
    }
}

// May run at any time, since the setters ignore the call while the user has no console;
// enteredMainRoom calls it again once there is one. Missing profile values are written as empty
// defaults and so replace what was there.
void StudioManager::applySelfProfile() {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    if (!account || !profile) {
        return;
    }
    const std::string self = account->getClientId();
    setUserId(self, profile->getUserId());
    setNickname(self, profile->getNickname().value_or(std::string()));
    setAvatar(self, profile->getAvatar().value_or(Avatar()));
    setPart(self, profile->getPartParameter().value_or(PartParameter()));
}

void StudioManager::applyUserProfile(const std::string& user_id) {
    const auto dependency = m_dependency.lock();
    const auto community = dependency ? dependency->communityDataSource() : nullptr;
    Studio* const own = studio();
    if (own == nullptr || !community) {
        return;
    }
    const std::optional<User> user = community->getUser(user_id);
    if (!user) {
        return;
    }
    const UserProperty& member = user->property;
    // The same user may be present through several clients, so the profile goes to each matching
    // console. Consoles are found by user id, which is why memberEntered sets that id before it
    // requests the profile.
    for (const std::string& client_id : own->getMemberClientIds(user_id)) {
        setUserId(client_id, member.userId);
        setNickname(client_id, member.parameter.nickname.value_or(std::string()));
        setAvatar(client_id, member.parameter.avatar ? *member.parameter.avatar : Avatar());
        setPart(client_id, member.lastPlayedPart.value_or(PartParameter()));
    }
}

void StudioManager::requestConnection(const std::string& client_id) {
    const auto room = m_room.lock();
    if (!room) {
        return;
    }
    // The request needs the room the client is in: the linked room for the room connection's
    // console, the current room otherwise. The property lock covers just the copy of the id and is
    // released before any broadcast.
    std::string room_id;
    if (isRoomConnection(client_id)) {
        room_id = m_room_connection_id.value_or(std::string());
    } else {
        std::lock_guard<std::mutex> lock(m_property_mutex);
        room_id = m_property ? m_property->id : std::string();
    }
    if (room_id.empty()) {
        return;
    }
    // Set before the request, so that a refused request can overwrite it with gone. In the reverse
    // order a failed client would be left showing as entering.
    setMemberState(client_id, MemberState::entering);
    if (!room->requestConnection(client_id, room_id, "sound")) {
        setMemberState(client_id, MemberState::gone);
    }
}

// ---- Room events -------------------------------------------------------------------------------------

void StudioManager::handleRoomNotification(const RoomEventObject& event) {
    // Events that touch the engine are dropped here when it is null, so the handlers for entering
    // and leaving use m_engine without a test of their own. linkRoomCreated makes its own check.
    switch (event.kind) {
        case RoomEventKind::roomEntered:
            if (m_engine == nullptr) {
                return;
            }
            // Entering a linked room only records its id; the current room, its consoles and the
            // session go on unchanged.
            if (event.room.isLinkRoom) {
                setRoomConnectionId(event.room.roomId);
            } else {
                enteredMainRoom(event);
            }
            return;
        case RoomEventKind::memberEntered:
            if (m_engine != nullptr) {
                memberEntered(event);
            }
            return;
        case RoomEventKind::memberLeft:
            if (m_engine != nullptr) {
                memberLeft(event);
            }
            return;
        case RoomEventKind::leftRoom:
            // ownClientLeft dereferences the property without checking it, so this test is its
            // precondition. It also drops a leave event that arrives after exit has cleared the
            // room.
            if (m_engine != nullptr && getProperty()) {
                ownClientLeft(event);
            }
            return;
        case RoomEventKind::roomInfoChanged:
            // Info without a name or attributes is skipped, because applyRoomInfo overwrites name,
            // description, visibility and tags and would blank them.
            if (!event.room.isLinkRoom && !event.room.name.empty() && event.room.hasAttributes) {
                applyRoomInfo(event.room);
            }
            return;
        case RoomEventKind::roomCreated:
            linkRoomCreated(event);
            return;
        case RoomEventKind::linkInvitation:
            linkInvitationReceived(event);
            return;
        default:
            // Chat belongs to the chat controller.
            return;
    }
}

// Edits a copy and writes it back, so getProperty on another thread sees either the old room or
// the finished new one. Info for a different room, or with no current room, is ignored.
void StudioManager::applyRoomInfo(const roomInfo& info) {
    std::optional<RoomProperty> property;
    {
        std::lock_guard<std::mutex> lock(m_property_mutex);
        if (!m_property || m_property->id != info.roomId) {
            return;
        }
        property = m_property;
    }
    RoomParameter& room = property->parameter;
    room.name = info.name;
    room.description = info.description;
    room.visibility = RoomVisibilityUtility::value(info.roomPublishType);
    // Zero is taken as not given: a room with capacity 10 that receives a count of 0 keeps 10. The
    // online duration below works the same way.
    if (info.maxMemberCount != 0) {
        room.capacity = info.maxMemberCount;
    }
    if (info.onlineDurationSecs != 0) {
        room.onlineDuration = info.onlineDurationSecs;
    }
    // The tag lists are replaced, not merged, so tags absent from the event disappear. Assigning
    // empty vectors also gives both optionals a value, which the push_back calls below rely on.
    room.presetTags = std::vector<std::string>();
    room.customTags = std::vector<std::string>();
    for (const roomTag& tag : info.tags) {
        // A tag counts as preset or custom, never both: with both texts filled in only the preset
        // one is kept, and with neither the tag is dropped.
        if (!tag.presetTag.empty()) {
            room.presetTags->push_back(tag.presetTag);
        } else if (!tag.customTag.empty()) {
            room.customTags->push_back(tag.customTag);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_property_mutex);
        m_property = std::move(property);
    }
    broadcastWidget(propertyWidget, std::string());
}

void StudioManager::enteredMainRoom(const RoomEventObject& event) {
    // Once the user is in, exit no longer has to undo the switch to online made by enter, so the
    // flag is cleared.
    if (event.result == RoomResult::kSuccess) {
        m_is_own_room_online = false;
    }
    applyRoomInfo(event.room);
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    if (!account || !profile) {
        return;
    }
    const std::string self = account->getClientId();
    Studio& own = m_engine->getStudio();
    QLPanelMember* panel = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        own.setMonitorConsole(self);
        const std::shared_ptr<Console> console = own.getRack()->getMonitorConsole();
        // The panel is used only if the console really sits at the monitor index and has one.
        // Otherwise the method ends below without announcing the user as added.
        panel = console && console->getIndex() == Studio::kMonitorIndex ? console->getMember() : nullptr;
        if (panel != nullptr) {
            // The own input opens unmuted; the handler would toggle the engine's mute instead.
            panel->mute.on_state = false;
            panel->setEntityId(self);
        }
    }
    if (panel == nullptr) {
        return;
    }
    if (const auto preferences = dependency->preferencesDataSource()) {
        // The cast truncates: a stored 0.7 gives 151.2 and sets position 151.
        panel->volume.DoIt(static_cast<int>(preferences->getMonitorVolume() * kVolumeScale));
        panel->panpot.DoIt(static_cast<int>(preferences->getMonitorPanpot() * kPanScale));
    }
    // The id list is announced before the details, so listeners know of the console by the time
    // they are told about its check-in time, state and profile.
    broadcastWidget(clientIdsWidget, std::string());
    broadcastWidget(checkInTimeWidget, self);
    setMemberState(self, MemberState::added);
    applySelfProfile();
    // Clears the mute on the same engine widget that exit may have switched on for the lobby.
    mainWidget(MainWidget::mute)->DoIt(false);
}

void StudioManager::memberEntered(const RoomEventObject& event) {
    const roomMemberInfo& member = event.memberInfo;
    Studio& own = m_engine->getStudio();
    // Without a room connection this is false, so the member is treated as one of the current
    // room.
    const bool from_linked_room = m_room_connection_id && member.roomId == *m_room_connection_id;
    {
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        if (from_linked_room) {
            own.setRoomConnectionConsole(member.clientId);
        } else {
            // Linked-room consoles do not use up a number. If two members enter with a linked room
            // between them, the members get 0 and 1. A departure does not lower the counter, so
            // numbers are not reused during a stay.
            own.addMemberConsole(member.clientId, m_entry_counter);
            ++m_entry_counter;
        }
        // There may be no panel yet; in that case setMemberIndex gives it the entity id when it
        // binds one.
        if (QLPanelMember* panel = own.getPanelMember(member.clientId)) {
            panel->setEntityId(member.clientId);
        }
    }
    if (from_linked_room) {
        // The linked room's console gets its volume from the suppression setting alone. No saved
        // value or trust in a particular user is consulted here.
        forceFaders(member.clientId, suppressesUntrustedVolume() ? kUntrustedVolume : kTrustedVolume,
                    std::nullopt);
    }
    broadcastWidget(clientIdsWidget, std::string());
    broadcastWidget(checkInTimeWidget, member.clientId);
    setMemberState(member.clientId, MemberState::entering);
    // Comes before the profile request, because applyUserProfile finds the consoles to fill by
    // this user id once the cache reports the user.
    setUserId(member.clientId, member.userId);
    const auto dependency = m_dependency.lock();
    if (const auto community = dependency ? dependency->communityDelegate() : nullptr) {
        community->fetchProfile(member.userId, true);
    }
}

void StudioManager::memberLeft(const RoomEventObject& event) {
    const roomMemberInfo& member = event.memberInfo;
    // The three steps depend on their order: the fader values are saved first, then the faders are
    // reset, and the console is removed last, since both earlier steps need its panel.
    storeMemberContext(member.clientId);
    forceFaders(member.clientId, kUntrustedVolume, kCentrePan);
    std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
    if (m_room_connection_id && member.roomId == *m_room_connection_id) {
        m_engine->getStudio().removeRoomConnectionConsole();
    } else {
        m_engine->getStudio().removeMemberConsole(member.clientId);
    }
}

void StudioManager::ownClientLeft(const RoomEventObject& event) {
    const std::string& room_id = event.leave.roomId;
    const std::optional<RoomProperty> property = getProperty();
    Studio& own = m_engine->getStudio();
    const auto dependency = m_dependency.lock();
    // Leaving the current room also ends any room connection, while leaving just the linked room,
    // handled further down, keeps the current one.
    if (room_id == property->id) {
        QLPanelMember* monitor = own.getPanelMember(Studio::kMonitorIndex);
        const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
        // The monitor's levels go to the preferences, from which enteredMainRoom sets them on the
        // next entry. This must happen before the consoles are cleared.
        if (preferences && monitor != nullptr) {
            preferences->setMonitorVolume(monitor->volume.Value() / kVolumeScale);
            preferences->setMonitorPanpot(monitor->panpot.Value() / kPanScale);
        }
        // Reads each console's faders, so it has to precede clearAllConsoles. The saved values
        // then serve exit, which copies them into the room's context.
        for (const std::string& client_id : own.getAllClientIds()) {
            storeMemberContext(client_id);
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
            own.clearAllConsoles();
        }
        setRoomConnectionId(std::nullopt);
        setLinkRoomOwner(false);
        const auto lifecycle = dependency ? dependency->lifecycleDataSource() : nullptr;
        // Only a departure the user asked for is finished here. In any other state the room
        // property, chat and saved fader values stay in place, and turnOwnRoomOnlineForRejoin can
        // still read the room from them.
        if (lifecycle && lifecycle->getSessionState() == SessionState::selfExiting) {
            exit();
        }
        return;
    }
    if (m_room_connection_id && room_id == *m_room_connection_id) {
        // The console may be missing even though the connection id is set; the id and the owner
        // flag are cleared below in either case.
        if (const std::shared_ptr<Console> link = own.getRack()->getRoomConnectionConsole()) {
            storeMemberContext(link->getClientId());
            forceFaders(link->getClientId(), kUntrustedVolume, kCentrePan);
            std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
            own.removeRoomConnectionConsole();
        }
        setRoomConnectionId(std::nullopt);
        setLinkRoomOwner(false);
    }
}

void StudioManager::setLinkRoomOwner(bool owner) {
    m_is_link_room_owner = owner;
    broadcastWidget(linkRoomOwnerWidget, std::string());
}

// ---- Saved contexts ----------------------------------------------------------------------------------

void StudioManager::storeContext() {
    // Gathers the context piece by piece, holding one mutex at a time. Without a recorder or a
    // current room it returns before touching the store, so the context saved earlier survives.
    const auto dependency = m_dependency.lock();
    const auto recorder = dependency ? dependency->recorderDataSource() : nullptr;
    if (!recorder) {
        return;
    }
    StudioContext context;
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        context.chatContext = m_chat_context;
        context.chatMessages.assign(m_chat_messages.messages().begin(), m_chat_messages.messages().end());
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        context.memberContexts = m_member_contexts;
    }
    std::lock_guard<std::mutex> lock(m_property_mutex);
    if (!m_property) {
        return;
    }
    context.roomId = m_property->id;
    context.take = recorder->getTake();
    // Only the last room left is kept.
    m_studio_contexts.clear();
    m_studio_contexts.insert(context);
}

void StudioManager::restoreContext(const std::string& room_id) {
    const auto dependency = m_dependency.lock();
    const auto recorder = dependency ? dependency->recorderDelegate() : nullptr;
    if (!recorder) {
        return;
    }
    std::optional<StudioContext> context;
    {
        // m_studio_contexts shares the property mutex, both here and in storeContext. The context
        // is copied out, so the lock is gone before the recorder is called and listeners are told.
        std::lock_guard<std::mutex> lock(m_property_mutex);
        context = m_studio_contexts.getContext(room_id);
    }
    if (!context) {
        return;
    }
    recorder->setTake(context->take);
    setChatContext(context->chatContext);
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        // The list is rebuilt rather than extended, so messages left from before do not mix with
        // those of the room being restored. The saved order is kept.
        m_chat_messages.clear();
        for (const ChatMessage& message : context->chatMessages) {
            m_chat_messages.push(message);
        }
    }
    broadcastWidget(chatMessageListWidget, std::string());
    std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
    // Replaces all values held so far. They are applied member by member, when setMemberIndex
    // binds a panel and chooseInitialVolume looks the client id up.
    m_member_contexts = context->memberContexts;
}

void StudioManager::storeMemberContext(const std::string& client_id) {
    std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
    Studio* const own = studio();
    const std::shared_ptr<Console> console = own != nullptr ? own->getRack()->getConsole(client_id) : nullptr;
    // A trial entrant's levels are never kept.
    if (!console || console->isTrial() || console->getMember() == nullptr) {
        return;
    }
    const QLPanelMember& panel = *console->getMember();
    // The braces fill MemberContext by position, so key, volume and pan must stay in this order in
    // the struct. An earlier entry for the same client is replaced.
    m_member_contexts.insert({client_id, panel.volume.Value(), panel.panpot.Value()});
}

// True only if saved values existed and a panel was there to take them. On false the caller goes
// on to choose a volume itself. The entry stays in the store for later use.
bool StudioManager::restoreMemberContext(const std::string& client_id) {
    std::optional<MemberContext> context;
    {
        std::lock_guard<std::recursive_mutex> lock(m_member_mutex);
        context = m_member_contexts.getContext(client_id);
    }
    if (!context || panelOf(client_id) == nullptr) {
        return false;
    }
    forceFaders(client_id, context->volume, context->pan);
    return true;
}

void StudioManager::setChatContext(const ChatContext& context) {
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        m_chat_context = context;
    }
    broadcastWidget(chatDraftWidget, std::string());
    broadcastWidget(chatReadContextWidget, std::string());
}

void StudioManager::setChatDraft(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        m_chat_context.draft = text;
    }
    broadcastWidget(chatDraftWidget, std::string());
}

std::string StudioManager::getChatDraft() const {
    std::lock_guard<std::mutex> lock(m_chat_mutex);
    return m_chat_context.draft;
}

void StudioManager::setChatReadContext(const std::string& json) {
    const std::optional<ChatReadContext> context = ChatReadContext::read(json);
    // Text that is no JSON object leaves the old position in place. An empty object "{}" is valid
    // and replaces it with one whose fields are all absent.
    if (!context) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        m_chat_context.readContext = *context;
    }
    broadcastWidget(chatReadContextWidget, std::string());
}

std::string StudioManager::getChatReadContextJsonString() const {
    std::lock_guard<std::mutex> lock(m_chat_mutex);
    return m_chat_context.readContext.jsonString();
}

std::string StudioManager::getChatMessageListJsonString() const {
    std::lock_guard<std::mutex> lock(m_chat_mutex);
    return m_chat_messages.jsonString();
}

// ---- The room connection -----------------------------------------------------------------------------

void StudioManager::pressMain(int widget_id) const {
    mainWidget(widget_id)->DoIt();
}

// Room id first, then name; both are empty strings outside a room, and the name is also empty when
// the room has none.
std::pair<std::string, std::string> StudioManager::currentRoomForLog() const {
    const std::optional<RoomProperty> property = getProperty();
    if (!property) {
        return {};
    }
    return {property->id, property->parameter.name.value_or(std::string())};
}

bool StudioManager::inviteRoomConnection(const std::string& target_room_id) {
    const auto room = m_room.lock();
    if (!room || target_room_id.empty()) {
        return false;
    }
    const auto dependency = m_dependency.lock();
    // The invitation is logged only from within a room, but sending it does not depend on that or
    // on the log being available.
    if (const auto log = dependency ? dependency->logCreatorDelegate() : nullptr; log && getProperty()) {
        const auto [room_id, room_name] = currentRoomForLog();
        log->sendInvitingRoomConnection(room_id, room_name);
    }
    VTRoomDelegate::roomCreateParam request;
    request.isLinkRoom = true;
    request.destinationRoomIds = {target_room_id};
    request.autoOffline = true;
    request.maxMemberCount = kLinkRoomMemberLimit;
    request.onlineDurationSecs = kLinkRoomOnlineDuration;
    const bool created = room->createRoom(request);
    // Ownership follows the result, so a failed request also clears a flag left from an earlier
    // link room. The new room's id is not known yet; it arrives with the roomCreated event, and
    // linkRoomCreated then connects.
    setLinkRoomOwner(created);
    return created;
}

// True says that the id was not empty and the invitation was used up, not that the rooms are
// connected. The connection shows later, when roomEntered for a link room sets the connection id.
bool StudioManager::acceptRoomConnection(const std::string& link_room_id) {
    if (link_room_id.empty()) {
        return false;
    }
    reactToInvitation(true);
    if (m_engine != nullptr) {
        // The id must be in the engine's field before connectRoom is pressed, as the button
        // carries no argument.
        mainWidget(MainWidget::linkRoomId)->DoIt(link_room_id);
        pressMain(MainWidget::connectRoom);
    }
    // Entering may still fail; the invitation is spent either way.
    removeReceivedRoomConnectionInvitation(link_room_id);
    return true;
}

void StudioManager::declineRoomConnection(const std::string& link_room_id) {
    reactToInvitation(false);
    removeReceivedRoomConnectionInvitation(link_room_id);
}

void StudioManager::reactToInvitation(bool accepted) const {
    const auto dependency = m_dependency.lock();
    const auto log = dependency ? dependency->logCreatorDelegate() : nullptr;
    if (log && getProperty()) {
        const auto [room_id, room_name] = currentRoomForLog();
        log->sendReactingRoomConnection(room_id, room_name, accepted);
    }
}

void StudioManager::addReceivedRoomConnectionInvitation(const RoomInvitation& invitation) {
    if (!invitation.isValid()) {
        return;
    }
    // Two rules keep the list short, and this one comes first. With inviter A and link L1 held, A
    // with L2 replaces it; a repeat of A with L2 then returns early, keeping the first timestamp
    // and sending no broadcast.
    const auto same_link = [&invitation](const RoomInvitation& held) {
        return held.linkRoomId == invitation.linkRoomId;
    };
    if (std::any_of(m_invitations.begin(), m_invitations.end(), same_link)) {
        return;
    }
    // A room's newer invitation replaces its older one.
    std::erase_if(m_invitations, [&invitation](const RoomInvitation& held) {
        return held.inviterRoomId == invitation.inviterRoomId;
    });
    RoomInvitation received = invitation;
    // The time of arrival on this machine in whole seconds, which overwrites whatever timestamp
    // the invitation came with.
    received.timestamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    m_invitations.push_back(std::move(received));
    broadcastWidget(invitationsWidget, std::string());
}

// Broadcasts even when no invitation matched, so an unknown id causes a refresh but no other
// change.
void StudioManager::removeReceivedRoomConnectionInvitation(const std::string& link_room_id) {
    std::erase_if(m_invitations,
                  [&link_room_id](const RoomInvitation& held) { return held.linkRoomId == link_room_id; });
    broadcastWidget(invitationsWidget, std::string());
}

void StudioManager::setRoomConnectionId(const std::optional<std::string>& room_id) {
    m_room_connection_id = room_id;
    broadcastWidget(roomConnectionIdWidget, std::string());
}

// Just presses the cancel button. The connection id stays set until the leftRoom event for the
// linked room reaches ownClientLeft, so true does not mean the connection is already gone.
bool StudioManager::exitRoomConnection() {
    if (m_room.expired() || !m_room_connection_id || m_engine == nullptr) {
        return false;
    }
    pressMain(MainWidget::cancelRoomConnection);
    return true;
}

bool StudioManager::ejectConnectedRoom(const std::string& entity_id) {
    if (m_room.expired() || !m_room_connection_id || m_engine == nullptr) {
        return false;
    }
    // Addressed by entity id on the room connection's panel, unlike the main widgets, which are
    // looked up with an empty entity id.
    m_engine->Target(kEjectWidget, kRoomConnectionPanel, entity_id)->DoIt();
    return true;
}

std::string StudioManager::getRoomInvitationsJsonString() const {
    return JsonSerializer::serialize(InvitationList{m_invitations});
}

void StudioManager::linkRoomCreated(const RoomEventObject& event) {
    // Link rooms are the only ones connected here; the creation of an ordinary room passes without
    // effect.
    if (!event.room.isLinkRoom || event.room.roomId.empty() || m_engine == nullptr) {
        return;
    }
    mainWidget(MainWidget::linkRoomId)->DoIt(event.room.roomId);
    pressMain(MainWidget::connectRoom);
}

void StudioManager::linkInvitationReceived(const RoomEventObject& event) {
    RoomInvitation invitation;
    // An invitation event carries the inviting room's id in the description field. The timestamp
    // is left for addReceivedRoomConnectionInvitation to fill in.
    invitation.inviterRoomId = event.room.description;
    invitation.linkRoomId = event.room.roomId;
    addReceivedRoomConnectionInvitation(invitation);
}

// ---- Chat ----------------------------------------------------------------------------------------------

void StudioManager::sendChatMessage(const std::string& text) {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    const auto chat = dependency ? dependency->chatControllerDelegate() : nullptr;
    const std::optional<RoomProperty> property = getProperty();
    // Chat needs a current room and is closed to a temporary stay; in those cases the text is
    // dropped without a line in the list or a log entry.
    if (!account || !profile || !chat || !property || m_is_temporary) {
        return;
    }
    const std::string user_id = profile->getUserId();
    const std::string nickname = profile->getNickname().value_or(std::string());
    chat->sendChatMessage(property->id, user_id, nickname, text, false);
    if (m_room_connection_id) {
        chat->sendChatMessage(*m_room_connection_id, user_id, nickname, text, false);
    }
    // The user's own line is added here because receiveChatMessage ignores messages from the
    // user's own client id. It is added once, even when the text went to both rooms.
    ChatMessage line;
    line.userId = user_id;
    line.userName = nickname;
    line.avatar = profile->getAvatar().value_or(Avatar());
    line.isMyMessage = true;
    line.message = text;
    pushChatMessage(std::move(line));
    if (const auto log = dependency->logCreatorDelegate()) {
        log->sendChatPost();
    }
}

void StudioManager::receiveChatMessage(const std::string& room_id, const std::string& client_id,
                                       const std::string& user_id, const std::string& nickname,
                                       const std::string& text, bool forwarding) {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    const std::optional<RoomProperty> property = getProperty();
    Studio* const own = studio();
    if (!account || !property || own == nullptr || !own->getRack()->getConsole(client_id) ||
        client_id == account->getClientId()) {
        return;
    }
    const std::vector<std::string> members = own->getAllClientIds();
    // Having a console is not enough: the sender must also be among the listed client ids, or the
    // message is dropped before it is shown or passed on.
    if (std::find(members.begin(), members.end(), client_id) == members.end()) {
        return;
    }
    const bool from_linked_room = m_room_connection_id && *m_room_connection_id == room_id;
    // Accepts messages of the current room and of the linked room, and nothing during a temporary
    // stay.
    if ((!from_linked_room && room_id != property->id) || m_is_temporary) {
        return;
    }
    ChatMessage line;
    // User id and avatar come from the sender's console, while the nickname is the one sent with
    // the message. A message forwarded by another member is also marked as coming from the room
    // connection.
    line.userId = getUserId(client_id);
    line.userName = nickname;
    line.avatar = getAvatar(client_id);
    line.isRoomConnection = forwarding || from_linked_room;
    line.message = text;
    pushChatMessage(std::move(line));

    const auto chat = dependency->chatControllerDelegate();
    // The line is already in the list, so a missing chat controller stops only the relaying.
    if (!chat) {
        return;
    }
    // The user's client relays between the two rooms. A line from the linked room goes to the
    // current room with the forwarding flag true; a line from the current room goes to the linked
    // room with false. Without a connection nothing is relayed.
    if (from_linked_room) {
        // The room's other members show it as a line of the linked room.
        chat->sendChatMessage(property->id, user_id, nickname, text, true);
    } else if (m_room_connection_id) {
        chat->sendChatMessage(*m_room_connection_id, user_id, nickname, text, false);
    }
}

void StudioManager::pushChatMessage(ChatMessage line) {
    line.timestamp = std::chrono::system_clock::now();
    {
        std::lock_guard<std::mutex> lock(m_chat_mutex);
        // Reading the latest id and adding the line happen under one lock, so two lines cannot get
        // the same id. After a latest id of 7 the new line gets 8.
        line.id = m_chat_messages.getLatestId() + 1;
        m_chat_messages.push(line);
    }
    broadcastWidget(chatMessageListWidget, std::string());
}

// ---- Sharing -------------------------------------------------------------------------------------------

bool StudioManager::tweet() {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto navigator = dependency ? dependency->navigatorDelegate() : nullptr;
    if (!profile || !system || !navigator) {
        return false;
    }
    const std::string nickname = profile->getNickname().value_or(std::string());
    const std::optional<RoomProperty> property = getProperty();
    const std::string room_name = property ? property->parameter.name.value_or(std::string()) : std::string();
    // The text needs both names, so an empty nickname, an unnamed room or no room at all returns
    // false and opens nothing.
    if (nickname.empty() || room_name.empty()) {
        return false;
    }
    const std::string text = TwitterUtility::buildTweet(system->getI18nTweetTemplate(), nickname, room_name,
                                                        getLink(), system->getI18nEllipsis());
    std::string address;
    twitter_make_tweeturl(text.c_str(), nullptr, address);
    navigator->openUri(address);
    return true;
}

void StudioManager::logLinkCopy() {
    const auto dependency = m_dependency.lock();
    const auto log = dependency ? dependency->logCreatorDelegate() : nullptr;
    const std::optional<RoomProperty> property = getProperty();
    // Also protects the dereference of the name below: an absent name becomes "" here and returns
    // early.
    if (!log || !property || property->parameter.name.value_or(std::string()).empty()) {
        return;
    }
    log->sendCopyingRoomLink(property->id, *property->parameter.name);
}

void StudioManager::logSelectedSong(const std::string& song) {
    const auto dependency = m_dependency.lock();
    const auto log = dependency ? dependency->logCreatorDelegate() : nullptr;
    if (!song.empty() && log) {
        log->sendSelectingSong(song);
    }
}

}  // namespace VELTRANO
