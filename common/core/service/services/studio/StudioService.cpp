#include "StudioService.h"

#include <CoreContextDataSource.h>
#include <Identifier.h>
#include <StudioDataSource.h>
#include <StudioDelegate.h>

#include <memory>
#include <optional>

namespace VELTRANO {

namespace {

enum Widget : int32_t {
    enter = 1,
    exit = 2,
    property = 3,
    link = 4,
    owner = 5,
    tweet = 6,
    requestConnection = 7,
    clientIds = 8,
    memberIndex = 9,
    entryIndex = 10,
    memberState = 11,
    userId = 12,
    nickname = 13,
    avatar = 14,
    part = 15,
    checkInTime = 16,
    isRoomConnection = 17,
    invitations = 18,
    inviteRoomConnection = 19,
    unimplementedAction = 20,
    acceptRoomConnection = 21,
    declineRoomConnection = 22,
    roomConnectionId = 23,
    exitRoomConnection = 24,
    sendChatMessage = 25,
    chatMessageList = 26,
    ejectConnectedRoom = 27,
    linkRoomOwner = 28,
    logLinkCopy = 29,
    logSelectedSong = 30,
    chatDraft = 31,
    chatReadContext = 32,
};

bool isKnown(int32_t widget_id) {
    return widget_id >= enter && widget_id <= chatReadContext;
}

struct StudioSides {
    std::shared_ptr<StudioDataSource> reader;
    std::shared_ptr<StudioDelegate> writer;
};

std::optional<StudioSides> studioOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    if (!core_context) {
        return std::nullopt;
    }
    StudioSides sides{core_context->studioDataSource(), nullptr};
    // One manager is both sides.
    sides.writer = std::dynamic_pointer_cast<StudioDelegate>(sides.reader);
    if (!sides.reader || !sides.writer) {
        return std::nullopt;
    }
    return sides;
}

/** Nothing to report: neither a value nor an error. */
ServiceValueResult none() {
    return {std::nullopt, std::nullopt};
}

template <typename Value>
ServiceValueResult given(Value value) {
    return {ServiceValue{std::move(value)}, ServiceError::none};
}

/** A value that may be unknown: none without an error then. */
template <typename Value>
ServiceValueResult optional(const std::optional<Value>& value) {
    return value ? given(*value) : none();
}

ServiceValueResult integer(const std::optional<std::int64_t>& value) {
    return optional(value);
}

ServiceError failure(bool succeeded, const char* message) {
    return succeeded ? ServiceError::none : ServiceError{ServiceError::actionFailure.code, message};
}

}  // namespace

std::string StudioService::id() const {
    return Identifier::Service::studio;
}

ServiceValueResult StudioService::value(int32_t widget_id, const std::string& entity_id) {
    const auto studio = studioOf(coreContextDataSource());
    if (!studio) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoStudioValueMessage}};
    }
    const StudioDataSource& reader = *studio->reader;
    switch (widget_id) {
        case property:
            return optional(reader.getPropertyJsonString());
        case link:
            return given(reader.getLink());
        case owner:
            return given(reader.isOwner());
        case clientIds:
            return given(reader.getClientIds());
        case memberIndex:
            return integer(reader.getMemberIndex(entity_id));
        case entryIndex:
            return integer(reader.getMemberEntryIndex(entity_id));
        case memberState: {
            const std::optional<MemberState> state = reader.getMemberState(entity_id);
            return state ? given(static_cast<std::int64_t>(*state)) : none();
        }
        case userId:
            return given(reader.getUserId(entity_id).value_or(std::string()));
        case nickname:
            return given(reader.getNickname(entity_id).value_or(std::string()));
        case avatar:
            return given(reader.getAvatarJsonString(entity_id).value_or(std::string()));
        case part:
            return given(reader.getPartJsonString(entity_id).value_or(std::string()));
        case checkInTime:
            return given(reader.getCheckInTime(entity_id).value_or(0));
        case isRoomConnection:
            return given(reader.isRoomConnection(entity_id));
        case invitations:
            return given(reader.getRoomInvitationsJsonString());
        case roomConnectionId:
            return given(reader.getRoomConnectionId().value_or(std::string()));
        case chatMessageList:
            return given(reader.getChatMessageListJsonString());
        case linkRoomOwner:
            return given(reader.isLinkRoomOwner());
        case chatDraft:
            return given(reader.getChatDraft());
        case chatReadContext:
            return given(reader.getChatReadContextJsonString());
        default:
            return {std::nullopt,
                    isKnown(widget_id) ? ServiceError::hasNoValue : ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult StudioService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!studioOf(coreContextDataSource())) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoStudioAppendixMessage}};
    }
    return {std::nullopt, isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError StudioService::act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) {
    const auto studio = studioOf(coreContextDataSource());
    if (!studio) {
        return ServiceError{ServiceError::internal.code, kNoStudioActionMessage};
    }
    StudioDelegate& writer = *studio->writer;
    switch (widget_id) {
        case enter:
            return failure(writer.enter(), kEnterFailed);
        case exit:
            return failure(writer.requestExit(), kExitFailed);
        case tweet:
            return failure(writer.tweet(), kTweetFailed);
        case requestConnection:
            writer.requestConnection(entity_id);
            return ServiceError::none;
        case inviteRoomConnection:
            (void)writer.inviteRoomConnection(entity_id);
            return ServiceError::none;
        case unimplementedAction:
            return ServiceError::unimplemented;
        case acceptRoomConnection:
            (void)writer.acceptRoomConnection(entity_id);
            return ServiceError::none;
        case declineRoomConnection:
            writer.declineRoomConnection(entity_id);
            return ServiceError::none;
        case exitRoomConnection:
            (void)writer.exitRoomConnection();
            return ServiceError::none;
        case sendChatMessage:
            return withValueOf<std::string>(value,
                                            [&](const std::string& text) { writer.sendChatMessage(text); });
        case ejectConnectedRoom:
            (void)writer.ejectConnectedRoom(entity_id);
            return ServiceError::none;
        case logLinkCopy:
            writer.logLinkCopy();
            return ServiceError::none;
        case logSelectedSong:
            return withValueOf<std::string>(value,
                                            [&](const std::string& song) { writer.logSelectedSong(song); });
        case chatDraft:
            return withValueOf<std::string>(value,
                                            [&](const std::string& text) { writer.setChatDraft(text); });
        case chatReadContext:
            return withValueOf<std::string>(
                value, [&](const std::string& json) { writer.setChatReadContext(json); });
        default:
            return isKnown(widget_id) ? ServiceError::hasNoAction : ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
