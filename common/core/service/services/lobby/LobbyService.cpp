#include "LobbyService.h"

#include <ILobby.h>
#include <IReception.h>
#include <Identifier.h>
#include <LobbyContextDataSource.h>

#include <memory>
#include <optional>

namespace VELTRANO {

namespace {

enum Widget : int32_t {
    tagDictionary = 1,
    onlineStatus = 2,
    offlineStatus = 3,
    filterEnabled = 4,
    countries = 5,
    locks = 6,
    tags = 7,
    query = 8,
    onlineCatalog = 9,
    offlineCatalog = 10,
    filteredOnline = 11,
    filteredOffline = 12,
    nominate = 13,
    nominatePassword = 14,
    cancel = 15,
    nominee = 16,
    parameter = 17,
    password = 18,
    canEnter = 19,
    history = 20,
    link = 21,
    linkCopied = 22,
};

struct Readers {
    std::shared_ptr<LobbyDataSource> lobby;
    std::shared_ptr<ReceptionDataSource> reception;
};

struct Writers {
    std::shared_ptr<LobbyDelegate> lobby;
    std::shared_ptr<ReceptionDelegate> reception;
};

std::shared_ptr<LobbyContextDataSource> contextOf(
    const std::shared_ptr<CoreContextDataSource>& core_context) {
    return std::dynamic_pointer_cast<LobbyContextDataSource>(core_context);
}

std::optional<Readers> readersOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    const auto context = contextOf(core_context);
    if (!context) {
        return std::nullopt;
    }
    Readers readers{context->lobbyDataSource(), context->receptionDataSource()};
    if (!readers.lobby || !readers.reception) {
        return std::nullopt;
    }
    return readers;
}

std::optional<Writers> writersOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    const auto context = contextOf(core_context);
    if (!context) {
        return std::nullopt;
    }
    Writers writers{context->lobbyDelegate(), context->receptionDelegate()};
    if (!writers.lobby || !writers.reception) {
        return std::nullopt;
    }
    return writers;
}

ServiceValueResult text(std::string value) {
    return {ServiceValue{std::move(value)}, ServiceError::none};
}

ServiceValueResult flag(bool value) {
    return {ServiceValue{value}, ServiceError::none};
}

ServiceValueResult integer(std::int64_t value) {
    return {ServiceValue{value}, ServiceError::none};
}

/** A reception action's own result: false is the user's request failing. */
ServiceError nominationResult(bool done) {
    return done ? ServiceError::none
                : ServiceError{ServiceError::actionFailure.code, LobbyService::kCannotNominate};
}

}  // namespace

std::string LobbyService::id() const {
    return Identifier::Service::lobby;
}

ServiceValueResult LobbyService::value(int32_t widget_id, const std::string& entity_id) {
    const auto readers = readersOf(coreContextDataSource());
    if (!readers) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoLobbyValueMessage}};
    }
    const LobbyDataSource& lobby = *readers->lobby;
    const ReceptionDataSource& reception = *readers->reception;
    switch (widget_id) {
        case tagDictionary:
            return text(lobby.getTagDictionary());
        case onlineStatus:
            return integer(lobby.getRoomCatalogStatus(RoomStatus::online));
        case offlineStatus:
            return integer(lobby.getRoomCatalogStatus(RoomStatus::offline));
        case filterEnabled:
            return flag(lobby.isEnabledFilter());
        case countries:
            return text(lobby.getPreferredCountriesJsonString());
        case locks:
            return text(lobby.getPreferredLocksJsonString());
        case tags:
            return text(lobby.getPreferredTagsJsonString());
        case query:
            return text(lobby.getQuery());
        case onlineCatalog:
            return text(lobby.getRoomCatalogJson(RoomStatus::online));
        case offlineCatalog:
            return text(lobby.getRoomCatalogJson(RoomStatus::offline));
        case filteredOnline:
            return text(lobby.getFilteredRoomCatalogJson(RoomStatus::online));
        case filteredOffline:
            return text(lobby.getFilteredRoomCatalogJson(RoomStatus::offline));
        case nominate:
        case nominatePassword:
        case cancel:
            return {std::nullopt, ServiceError::hasNoValue};
        case nominee:
            return text(reception.getNomineeJsonString());
        case parameter:
            return text(reception.getReceptionParameterJsonString());
        case password:
            return text(reception.getPassword().value_or(std::string()));
        case canEnter:
            return flag(reception.canEnter());
        case history:
            return text(reception.getRoomHistoryJsonString());
        case link:
            return text(lobby.getLink(entity_id));
        default:
            return {std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult LobbyService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!readersOf(coreContextDataSource())) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoLobbyAppendixMessage}};
    }
    if (widget_id == tagDictionary) {
        return {std::nullopt, ServiceError::unimplemented};
    }
    const bool has_no_appendix = widget_id >= onlineStatus && widget_id <= history;
    return {std::nullopt, has_no_appendix ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError LobbyService::act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) {
    const auto writers = writersOf(coreContextDataSource());
    if (!writers) {
        return ServiceError{ServiceError::internal.code, kNoLobbyActionMessage};
    }
    LobbyDelegate& lobby = *writers->lobby;
    ReceptionDelegate& reception = *writers->reception;
    switch (widget_id) {
        case onlineStatus:
            return withValueOf<bool>(value,
                                     [&](bool force) { lobby.fetchRoomCatalog(RoomStatus::online, force); });
        case offlineStatus:
            return withValueOf<bool>(value,
                                     [&](bool force) { lobby.fetchRoomCatalog(RoomStatus::offline, force); });
        case filterEnabled:
            return withValueOf<bool>(value, [&](bool enabled) { lobby.setEnabledFilter(enabled); });
        case countries:
            return withValueOf<std::string>(
                value, [&](const std::string& json) { lobby.setPreferredCountries(json); });
        case locks:
            return withValueOf<std::string>(value,
                                            [&](const std::string& json) { lobby.setPreferredLocks(json); });
        case tags:
            return withValueOf<std::string>(value,
                                            [&](const std::string& json) { lobby.setPreferredTags(json); });
        case query:
            return withValueOf<std::string>(value, [&](const std::string& text) { lobby.setQuery(text); });
        case nominate: {
            const auto* json = std::get_if<std::string>(&value);
            return json == nullptr ? ServiceError::valueTypeMismatch
                                   : nominationResult(reception.nominate(*json));
        }
        case nominatePassword: {
            const auto* given = std::get_if<std::string>(&value);
            return given == nullptr ? ServiceError::valueTypeMismatch
                                    : nominationResult(reception.nominatePassword(*given));
        }
        case cancel:
            return nominationResult(reception.unnominate(false));
        case linkCopied:
            return withValueOf<std::string>(
                value, [&](const std::string& target) { lobby.logRoomLinkCopy(entity_id, target); });
        case link:
            return ServiceError::unknownWidgetId;
        default:
            return widget_id >= tagDictionary && widget_id <= history ? ServiceError::hasNoAction
                                                                      : ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
