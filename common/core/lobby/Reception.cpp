/*
 * Keeps the nominee, its parameter and its password in step and tells the pages when they change.
 * A nomination from JSON, a parameter or a join link ends in the one overload that looks the room
 * up, fills in the password, logs and opens the panel; unnominate records the entry if asked and
 * then clears all three. The broadcasts carry an empty text, so a page has to read the new value
 * through the getters.
 */
#include "Reception.h"

#include "IRoomEditor.h"
#include "IRoomEntryHistoryHolder.h"
#include "LobbyDataSource.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <GuardedJson.h>
#include <JsonSerializer.h>
#include <LogCreatorDelegate.h>
#include <ProfileEditorDataSource.h>
#include <QLApp.h>
#include <UriCommand.h>

namespace VELTRANO {

namespace {

/** Reads "id", "mode" and "flow" in this order; the first missing or mistyped one ends the reading. */
ReceptionParameter readParameter(const rapidjson::Value& root) {
    // Fields not reached keep their defaults. {"id": "a", "mode": 2, "flow": "x"} gives mode 2 and
    // flow 0; {"id": "a", "flow": 2} also gives flow 0, because the missing mode stops the loop
    // first.
    ReceptionParameter parameter;
    if (!root.IsObject() || !readJsonText(root, "id", parameter.id)) {
        return parameter;
    }
    for (const auto& [name, field] :
         {std::pair<const char*, std::uint32_t*>{ReceptionParameter::Key::mode, &parameter.mode},
          std::pair<const char*, std::uint32_t*>{ReceptionParameter::Key::flow, &parameter.flow}}) {
        const auto found = root.FindMember(name);
        if (found == root.MemberEnd() || !found->value.IsUint()) {
            break;
        }
        *field = found->value.GetUint();
    }
    return parameter;
}

}  // namespace

Reception::Reception(const std::shared_ptr<ReceptionDependency>& dependency,
                     const std::shared_ptr<WidgetManager>& widgets, QLApp* engine)
    : WidgetBroadcastProvider(widgets), m_dependency(dependency), m_engine(engine) {}

void Reception::initialize() {
    const auto main = BroadcastProvider::broadcaster();
    if (!main) {
        return;
    }
    const std::weak_ptr<Reception> weak = weak_from_this();
    // The callback holds only a weak pointer, so the subscription does not keep the reception
    // alive and a late notification finds nothing to lock. This cannot move into the constructor:
    // weak_from_this() is empty until a shared_ptr owns the object.
    main->subscribe(weak, Notification::Key::partValidation, [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->broadcastWidget(canEnterWidget, std::string());
        }
    });
}

// Has to run while a shared_ptr still owns the reception; during destruction weak_from_this() has
// already expired.
void Reception::finalize() {
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->unsubscribe(weak_from_this(), Notification::Key::partValidation);
    }
}

std::string Reception::getNomineeJsonString() const {
    return m_nominee ? JsonSerializer::serialize(m_nominee->maskedClone()) : std::string();
}

std::string Reception::getReceptionParameterJsonString() const {
    return m_parameter ? JsonSerializer::serialize(*m_parameter) : std::string();
}

std::string Reception::getRoomHistoryJsonString() const {
    // The dependency is held weakly and locked anew for each call; the local shared_ptr keeps it
    // alive until the method returns.
    const auto dependency = m_dependency.lock();
    const auto history = dependency ? dependency->roomEntryHistoryHolderDataSource() : nullptr;
    return history ? history->getHistoryJson(true) : std::string();
}

bool Reception::canEnter() const {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileEditorDataSource() : nullptr;
    // A profile can only come from a locked dependency, so the last test may use the dependency
    // without checking it again.
    return profile && m_nominee && !m_nominee->id.empty() && profile->canCommitPart() &&
           !dependency->isRoomClientPreparing();
}

bool Reception::nominate(const std::string& json) {
    rapidjson::Document document;
    if (!parseGuardedJson(json, document)) {
        return false;
    }
    // A JSON array that parses still nominates, with an empty id, mode 0 and flow 0.
    return nominate(readParameter(document));
}

bool Reception::nominate(const ReceptionParameter& parameter) {
    // Another room's password must not be sent to this one, nor land in its history entry.
    if (!m_parameter || m_parameter->id != parameter.id) {
        m_password.reset();
    }
    m_parameter = parameter;
    broadcastWidget(parameterWidget, std::string());
    m_nominee.reset();
    const auto dependency = m_dependency.lock();
    if (dependency) {
        if (const auto own = dependency->roomEditorDataSource()) {
            if (const std::unique_ptr<RoomProperty> room = own->getProperty(parameter.id)) {
                m_nominee = room->maskedClone();
            }
        }
    }
    // Asked only when the user's own rooms gave nothing, so an own room wins over a catalog entry
    // with the same id.
    if (!m_nominee && dependency) {
        if (const auto lobby = dependency->lobbyDataSource()) {
            if (const std::shared_ptr<RoomProperty> room = lobby->getProperty(parameter.id)) {
                m_nominee = room->maskedClone();
            }
        }
    }
    // A room found in neither place is still nominated, with just the id and the name the
    // nominator gave, and flagged as known from the nomination alone.
    if (!m_nominee) {
        RoomProperty bare;
        bare.id = parameter.id;
        bare.parameter.name = parameter.name;
        bare.isNominationOnly = true;
        m_nominee = std::move(bare);
    }
    // Needs the nominee settled, since the history is searched by its id. A history entry replaces
    // a password already held; without an entry, one kept from an earlier nomination of the same
    // room stays.
    autoFillPassword();
    if (const auto log = dependency ? dependency->logCreatorDelegate() : nullptr) {
        log->sendNominatingRoom(static_cast<std::int32_t>(parameter.flow));
    }
    // The engine is a plain pointer that is not owned and may be null; the nomination then goes
    // ahead without a panel.
    if (m_engine != nullptr) {
        m_engine->presentReceptionPanel();
    }
    // Announced after the lookup, so a page that reads at once gets the new room and not the
    // previous one.
    broadcastWidget(nomineeWidget, std::string());
    broadcastWidget(canEnterWidget, std::string());
    return true;
}

bool Reception::nominate(const std::shared_ptr<JoinGroupCommand>& command) {
    if (!command) {
        return false;
    }
    const std::optional<int> mode = command->mode();
    const std::optional<std::string> id = command->id();
    // Tested before anything is touched: a link without a mode or an id leaves the current
    // nomination as it was.
    if (!mode || !id) {
        return false;
    }
    ReceptionParameter parameter;
    parameter.id = *id;
    parameter.mode = static_cast<std::uint32_t>(*mode);
    parameter.name = command->groupName();
    parameter.flow = ReceptionParameter::kJoinLinkFlow;
    // Must come before the password is set, because nominating may clear m_password or fill it
    // from the history.
    nominate(parameter);
    // The link's own password (or none) wins over the history's.
    m_password = command->password();
    broadcastWidget(passwordWidget, std::string());
    return true;
}

bool Reception::nominatePassword(const std::string& password) {
    m_password = password;
    broadcastWidget(passwordWidget, std::string());
    return true;
}

bool Reception::unnominate(bool record) {
    // Has to precede the resets below, which clear the values it reads. A nomination without a
    // password is recorded with an empty one; test rooms are not recorded.
    if (record && m_parameter && m_nominee && !m_nominee->isTestRoom) {
        recordEntry(RoomEntry{m_parameter->id, std::string(), m_password.value_or(std::string())});
    }
    m_parameter.reset();
    broadcastWidget(parameterWidget, std::string());
    m_password.reset();
    broadcastWidget(passwordWidget, std::string());
    m_nominee.reset();
    if (m_engine != nullptr) {
        m_engine->closeReceptionPanel();
    }
    broadcastWidget(nomineeWidget, std::string());
    broadcastWidget(canEnterWidget, std::string());
    return true;
}

void Reception::autoFillPassword() {
    const auto dependency = m_dependency.lock();
    const auto history = dependency ? dependency->roomEntryHistoryHolderDataSource() : nullptr;
    if (!m_nominee || !history) {
        return;
    }
    if (const std::optional<RoomEntry> entry = history->getEntry(m_nominee->id)) {
        m_password = entry->password;
        broadcastWidget(passwordWidget, std::string());
    }
}

void Reception::historyReplaced() {
    broadcastWidget(historyWidget, std::string());
}

// The client's preparation is one of the conditions in canEnter, so its end calls for the pages to
// ask again.
void Reception::roomClientPrepared() {
    broadcastWidget(canEnterWidget, std::string());
}

void Reception::recordEntry(const RoomEntry& entry) {
    const auto dependency = m_dependency.lock();
    const auto history = dependency ? dependency->roomEntryHistoryHolderDelegate() : nullptr;
    // Widget 20 goes out only when the history answers true; without a history the entry is
    // dropped silently.
    if (history && history->recordEntry(entry)) {
        broadcastWidget(historyWidget, std::string());
    }
}

}  // namespace VELTRANO
