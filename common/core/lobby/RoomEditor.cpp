/*
 * Keeps the user's own-room catalog and carries out create, edit and remove through the room
 * client, telling the pages about progress by widget broadcasts. Creating takes two steps: the
 * room is requested with its basic settings, the full settings wait in m_pending, and the
 * room-created event applies them through edit. A successful edit or a destroyed room triggers a
 * fresh catalog download, whose completion swaps the catalog under its mutex. The form's
 * validation results and the commit status together decide whether a commit is allowed.
 * Collaborators are held weakly, so they are locked and checked at each use.
 */
#include "RoomEditor.h"

#include "RoomCatalogV1.h"
#include "RoomLinkBuilder.h"

#include <AccountDataSource.h>
#include <BridgeBroadcaster.h>
#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <Identifier.h>
#include <JsonSerializer.h>
#include <LogCreatorDelegate.h>
#include <PreferencesDataSource.h>
#include <PreferencesDelegate.h>
#include <QLApp.h>
#include <RoomEditorAccessDelegate.h>
#include <RoomEventObject.h>
#include <ServiceNotification.h>
#include <TextValidator.h>
#include <UriDataSource.h>
#include <VTRoomDelegate.h>

namespace VELTRANO {

namespace {

// The texts differ per branch, so a failure notification shows which operation lacked which
// collaborator.
constexpr const char* kNoRoomClientForCreate = "A64B343A-F283-4345-ADBB-069E3F67A593";
constexpr const char* kNoRoomClientForEdit = "19DFECBE-75E1-439D-BFAD-A9686D71EE3B";
constexpr const char* kNoAccountForEdit = "D56FA3BD-FA34-4EDB-9FE4-E4320DDD2E2B";
constexpr const char* kNoRoomClientForRemove = "C641F657-401C-4B5E-99B6-92ACFCD28FB3";
constexpr const char* kEmptyRoomId = "Room ID is empty.";
constexpr const char* kServerRejected = "Server rejected.";

ServiceError failure(const ServiceError& kind, std::string message = std::string()) {
    return ServiceError{kind.code, std::move(message)};
}

/** The room client takes 32-bit limits; larger page values are clamped, not wrapped. */
std::uint32_t limitOf(std::int64_t value) {
    // A plain cast would turn -1 into 4294967295, the largest limit instead of the smallest.
    if (value < 0) {
        return 0;
    }
    // The comparison is made in 64 bits before narrowing: 4294967296 becomes 4294967295, where a
    // cast alone would give 0.
    return value > static_cast<std::int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

}  // namespace

RoomEditor::RoomEditor(const std::shared_ptr<RoomEditorDependency>& dependency,
                       const std::shared_ptr<RoomEditorAccessDelegate>& access,
                       const std::shared_ptr<VTRoomDelegate>& room,
                       const std::shared_ptr<WidgetManager>& widgets, QLApp* engine)
    : WidgetBroadcastProvider(widgets),
      m_dependency(dependency),
      m_access(access),
      m_room(room),
      m_engine(engine) {
    // Runs the validators on empty input so that the results match an untouched form. Event
    // subscription cannot happen here, because weak_from_this is still empty during construction;
    // initialize does it.
    clearContext();
}

void RoomEditor::initialize() {
    const auto main = BroadcastProvider::broadcaster();
    if (!main) {
        return;
    }
    // The handler holds the editor weakly, so the subscription neither keeps it alive nor calls
    // into a destroyed one.
    const std::weak_ptr<RoomEditor> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::roomEvent, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* event = notification.payload<RoomEventObject>();
        if (self && event != nullptr) {
            self->handleRoomEvent(*event);
        }
    });
}

// Has to be called while a shared_ptr still owns the editor: in a destructor weak_from_this would
// already be expired and could not identify the subscriber.
void RoomEditor::finalize() {
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->unsubscribe(weak_from_this(), Notification::Key::roomEvent);
    }
}

std::string RoomEditor::getCatalogJsonString() const {
    // The lock covers the whole serialization, since a finishing download may replace the catalog
    // from another thread.
    std::lock_guard<std::mutex> lock(m_catalog_mutex);
    return m_catalog ? JsonSerializer::serialize(*m_catalog) : std::string();
}

std::string RoomEditor::getDraftJsonString() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    if (!preferences) {
        return std::string();
    }
    // Only name, description and password have stored drafts; the other settings stay unset in the
    // JSON source record.
    RoomParameter draft;
    draft.name = preferences->getRoomNameDraft();
    draft.description = preferences->getRoomDescriptionDraft();
    draft.password = preferences->getRoomPasswordDraft();
    return JsonSerializer::serialize(draft);
}

bool RoomEditor::hasRoom(const std::string& room_id) const {
    return getProperty(room_id) != nullptr;
}

// Returns a copy, so the caller can use the room after the lock is released even if a download
// replaces the catalog meanwhile. Null means either no catalog yet or no room with this id.
std::unique_ptr<RoomProperty> RoomEditor::getProperty(const std::string& room_id) const {
    std::lock_guard<std::mutex> lock(m_catalog_mutex);
    if (!m_catalog) {
        return nullptr;
    }
    for (const RoomProperty& room : m_catalog->properties) {
        if (room.id == room_id) {
            return std::make_unique<RoomProperty>(room);
        }
    }
    return nullptr;
}

std::string RoomEditor::getLink(const std::string& room_id) const {
    const std::unique_ptr<RoomProperty> room = getProperty(room_id);
    if (!room) {
        return std::string();
    }
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    if (!uri) {
        return std::string();
    }
    return RoomLinkBuilder::buildRoomLink(uri->getWebApiUri(), *room);
}

// A commit is possible when all five validation results are 0 and no commit is running. Anything
// that changes one of these inputs should broadcast canCommitWidget, as setResult and
// setCommitStatus do, or the pages keep a stale answer.
bool RoomEditor::canCommit() const {
    return m_name_result == 0 && m_description_result == 0 && m_password_result == 0 &&
           m_original_tag_result == 0 && m_duration_result == 0 && m_commit_status.load() == 0;
}

void RoomEditor::clearContext() {
    validateName(std::string());
    validateDescription(std::string());
    validatePassword(std::string());
    validateOriginalTag(std::string());
    validateDuration(kDefaultDurationSeconds);
}

// Takes the result member by reference and stores it before broadcasting, so a page that asks back
// on the broadcast gets the new value. The second broadcast is needed because canCommit depends on
// the result too.
void RoomEditor::setResult(std::int32_t& result, std::int32_t value, Widget widget) {
    result = value;
    broadcastWidget(widget, std::string());
    broadcastWidget(canCommitWidget, std::string());
}

void RoomEditor::validateName(const std::string& text) {
    setResult(m_name_result, TextValidator::validate(text, 1, RoomParameter::kNameBytes), nameWidget);
}

void RoomEditor::validateDescription(const std::string& text) {
    setResult(m_description_result, TextValidator::validate(text, RoomParameter::kDescriptionBytes),
              descriptionWidget);
}

void RoomEditor::validatePassword(const std::string& text) {
    setResult(m_password_result, TextValidator::validate(text, RoomParameter::kPasswordBytes),
              passwordWidget);
}

void RoomEditor::validateOriginalTag(const std::string& text) {
    setResult(m_original_tag_result, TextValidator::validate(text, RoomParameter::kCustomTagBytes),
              originalTagWidget);
}

void RoomEditor::validateDuration(std::int64_t /*seconds*/) {
    // Every duration is accepted: the service bounds it itself.
    m_duration_result = 0;
}

// The form's entry point: decodes and sanitizes the settings, then hands them to the typed
// overload.
bool RoomEditor::commit(const std::string& json, const std::string& room_id) {
    std::unique_ptr<RoomParameter> parameter = JsonSerializer::deserialize<RoomParameter>(json);
    if (!parameter) {
        return false;
    }
    parameter->sanitize();
    // True says that the JSON was readable, not that the commit succeeded; the outcome of create
    // or edit reaches the pages through notifications and broadcasts.
    commit(*parameter, room_id);
    return true;
}

// An empty id means a new room, any other id a change to an existing one.
bool RoomEditor::commit(const RoomParameter& parameter, const std::string& room_id) {
    return room_id.empty() ? create(parameter) : edit(parameter, room_id);
}

// Sends the request and returns; true means the room client accepted it, and the rest happens in
// handleRoomEvent.
bool RoomEditor::create(const RoomParameter& parameter) {
    const auto room = m_room.lock();
    if (!room) {
        postFailure(commitWidget, std::string(), failure(ServiceError::internal, kNoRoomClientForCreate));
        return false;
    }
    if (!parameter.name || parameter.name->empty()) {
        postFailure(commitWidget, std::string(), failure(ServiceError::actionFailure));
        return false;
    }
    // Stored before the call so that the room-created event finds it. The request below carries
    // name, password, capacity and duration; description, tags and visibility exist only here
    // until edit sends them.
    m_pending = parameter;
    VTRoomDelegate::roomCreateParam create;
    create.name = *parameter.name;
    create.password = parameter.password.value_or(std::string());
    create.autoOffline = true;
    create.maxMemberCount = limitOf(parameter.capacity.value_or(kDefaultCapacity));
    // Without a duration the room gets 21600 seconds, which is six hours.
    create.onlineDurationSecs = limitOf(parameter.onlineDuration.value_or(kDefaultDurationSeconds));
    // Raised before the request: set afterwards, it could overwrite the 0 of an event that had
    // already arrived and block further commits.
    setCommitStatus(1);
    if (room->createRoom(create)) {
        return true;
    }
    // No room-created event follows a refused call: the pending settings would otherwise reach the next
    // room created.
    m_pending.reset();
    setCommitStatus(0);
    postFailure(commitWidget, std::string(), failure(ServiceError::actionFailure));
    return false;
}

// Sends the complete settings of one room and waits for the answer. It serves both a change from
// the form and the second step of a creation, so an early return can happen while the commit
// status is still 1 from create.
bool RoomEditor::edit(const RoomParameter& parameter, const std::string& room_id) {
    const auto room = m_room.lock();
    if (!room) {
        postFailure(commitWidget, std::string(), failure(ServiceError::internal, kNoRoomClientForEdit));
        return false;
    }
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    if (!account) {
        postFailure(commitWidget, std::string(), failure(ServiceError::internal, kNoAccountForEdit));
        return false;
    }
    if (room_id.empty()) {
        postFailure(commitWidget, std::string(), failure(ServiceError::actionFailure, kEmptyRoomId));
        return false;
    }
    if (!parameter.isValid()) {
        postFailure(commitWidget, std::string(), failure(ServiceError::actionFailure));
        return false;
    }
    roomInfo info;
    info.roomId = room_id;
    info.password = parameter.password;
    info.name = parameter.name.value_or(std::string());
    // Settings without a visibility are sent as private, so a room does not become public by
    // omission.
    info.roomPublishType =
        RoomVisibilityUtility::key(parameter.visibility.value_or(RoomVisibility::privateRoom));
    info.description = parameter.description.value_or(std::string());
    if (parameter.presetTags) {
        // A roomTag carries a preset tag in its first field and a custom tag in its second, with
        // the other left empty. Preset "a" and custom "b" give {"a", ""} and {"", "b"}.
        for (const std::string& tag : *parameter.presetTags) {
            info.tags.push_back(roomTag{tag, std::string()});
        }
    }
    if (parameter.customTags) {
        for (const std::string& tag : *parameter.customTags) {
            // An empty custom tag would yield an entry with both fields empty.
            if (!tag.empty()) {
                info.tags.push_back(roomTag{std::string(), tag});
            }
        }
    }
    info.ownerUserId = account->getUserId();
    info.maxMemberCount = limitOf(parameter.capacity.value_or(0));
    info.onlineDurationSecs = limitOf(parameter.onlineDuration.value_or(0));
    // setRoomAttribute answers directly, so the busy status spans just this call and falls back to
    // 0 for success and refusal alike.
    setCommitStatus(1);
    const bool applied = room->setRoomAttribute(info);
    setCommitStatus(0);
    if (!applied) {
        if (m_engine != nullptr) {
            m_engine->display_message(kEditRejectedMessage);
        }
        postFailure(commitWidget, std::string(), failure(ServiceError::actionFailure, kServerRejected));
        return false;
    }
    broadcastWidget(commitWidget, room_id);
    // The local catalog is not patched; the changed room shows up once the download completes.
    reloadCatalog();
    return true;
}

bool RoomEditor::remove(const std::string& room_id) {
    const auto room = m_room.lock();
    if (!room) {
        postFailure(removeWidget, std::string(), failure(ServiceError::internal, kNoRoomClientForRemove));
        return false;
    }
    if (room_id.empty()) {
        postFailure(removeWidget, room_id, failure(ServiceError::actionFailure, kEmptyRoomId));
        return false;
    }
    // The state change precedes the destroy request, while the room still exists; the answer of
    // destroyRoom alone decides the outcome.
    room->setRoomState(VTRoomDelegate::roomStateParam{room_id, 0});
    if (!room->destroyRoom(VTRoomDelegate::roomDestroyParam{room_id})) {
        // A delete the room client refused is no success: the page keeps the room and hears why.
        postFailure(removeWidget, room_id, failure(ServiceError::actionFailure));
        return false;
    }
    // Success is not broadcast here: the removeWidget broadcast and the reload follow with the
    // roomDestroyed event.
    return true;
}

void RoomEditor::reloadCatalog() {
    const auto access = m_access.lock();
    if (!access) {
        return;
    }
    // Set before the request is queued, since the completion may run on another thread and its 0
    // must come last.
    setCatalogStatus(1);
    const std::weak_ptr<RoomEditor> weak = weak_from_this();
    const bool queued = access->downloadMyRooms([weak](const WebResponse& response) {
        const auto self = weak.lock();
        if (!self) {
            return false;
        }
        const bool decoded =
            response.result == 0 && response.error.failed == 0 && self->decodeCatalog(response.body);
        // Comes after decoding, so the new catalog is in place when loading ends, and runs for
        // failed downloads as well.
        self->setCatalogStatus(0);
        return decoded;
    });
    if (!queued) {
        // No completion will come: without this the pages would show loading for ever.
        setCatalogStatus(0);
    }
}

bool RoomEditor::decodeCatalog(const std::string& body) {
    try {
        const std::unique_ptr<RoomCatalogV1> cloud = JsonSerializer::deserialize<RoomCatalogV1>(body);
        if (!cloud) {
            return false;
        }
        // Conversion happens outside the lock, which then covers just the pointer swap and keeps
        // readers from waiting.
        std::unique_ptr<RoomCatalog> catalog = cloud->roomCatalogV2();
        {
            std::lock_guard<std::mutex> lock(m_catalog_mutex);
            m_catalog = std::move(catalog);
        }
    } catch (const std::exception&) {
        // An exception while decoding leaves the previous catalog untouched, as the swap is the
        // last step that changes it.
        return false;
    }
    // Broadcast after the lock is released: a listener that called getCatalogJsonString at once on
    // this thread would otherwise lock the mutex twice.
    broadcastWidget(catalogWidget, std::string());
    broadcastWidget(catalogShownWidget, std::string());
    return true;
}

// Finishes what create and remove began. A created room with pending settings goes on to edit,
// which broadcasts and reloads; one without them is simply announced and the catalog reloaded.
void RoomEditor::handleRoomEvent(const RoomEventObject& event) {
    if (event.kind == RoomEventKind::roomDestroyed) {
        broadcastWidget(removeWidget, event.destroyedRoomId);
        reloadCatalog();
        return;
    }
    if (event.kind != RoomEventKind::roomCreated || event.room.isLinkRoom) {
        return;  // link rooms belong to the room connection
    }
    clearDrafts();
    if (!m_pending) {
        setCommitStatus(0);
        broadcastWidget(commitWidget, event.room.roomId);
        reloadCatalog();
        return;
    }
    const RoomParameter pending = std::move(*m_pending);
    // Moving the value out leaves the optional engaged, so it needs the reset; otherwise a later
    // room-created event would apply these settings to another room.
    m_pending.reset();
    if (event.result != RoomResult::kSuccess) {
        if (m_engine != nullptr) {
            m_engine->display_message(event.result == RoomResult::kOwnRoomLimit ? kOwnRoomLimitMessage
                                                                                : kCreateFailedMessage);
        }
        setCommitStatus(0);
        return;
    }
    if (const auto dependency = m_dependency.lock()) {
        if (const auto log = dependency->logCreatorDelegate()) {
            log->sendCreatingRoom(event.room.roomId, pending,
                                  RoomAccessSettings{pending.visibility, pending.password}, true);
        }
    }
    // On early failures edit returns before touching the status, which would stay at the 1 set by
    // create and keep canCommit false.
    if (!edit(pending, event.room.roomId)) {
        setCommitStatus(0);
    }
}

void RoomEditor::setCatalogStatus(std::int32_t status) {
    // Stored first, so that a page reading the status on the broadcast sees the new value.
    m_catalog_status.store(status);
    broadcastWidget(catalogStatusWidget, std::string());
}

void RoomEditor::setCommitStatus(std::int32_t status) {
    m_commit_status.store(status);
    broadcastWidget(canCommitWidget, std::string());
}

void RoomEditor::clearDrafts() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
    if (!preferences) {
        return;
    }
    preferences->setRoomNameDraft(std::string());
    preferences->setRoomPasswordDraft(std::string());
    preferences->setRoomDescriptionDraft(std::string());
}

// Reports a failed action to the pages for one widget; the entity id is empty when no room is
// concerned, as in commit failures.
void RoomEditor::postFailure(Widget widget, const std::string& entity_id, const ServiceError& error) {
    ServiceNotification notification;
    notification.serviceId = Identifier::Service::roomEditor;
    notification.widgetId = static_cast<std::int32_t>(widget);
    notification.entityId = entity_id;
    notification.transactionId = -1;
    notification.error = error;
    BridgeBroadcaster::post(notification);
}

}  // namespace VELTRANO
