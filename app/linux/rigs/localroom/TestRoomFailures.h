#pragma once

#include <RoomEventObject.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO::TestRoom {

enum class DeliveryAction : int32_t {
    none = 0,
    drop = 1,        // the event is never delivered (a user message's send still succeeds)
    delay = 2,       // the event is delivered `delay_ms` later; events produced meanwhile may pass it
    refuseSend = 3,  // user messages only: sendUserMessage returns false and nothing is delivered
};

/**
 * Which events a failure applies to and what happens to them. Empty texts and an empty kind match
 * anything. `fromClientId` is the sender of a user message (kind 8), the partner of a peer connection
 * result (kind 4) or the member of a member event (kinds 3 and 5).
 */
struct DeliveryRule {
    std::string toClientId;
    std::optional<RoomEventKind> kind;
    std::string label;  // user messages only
    std::string fromClientId;
    DeliveryAction action = DeliveryAction::none;
    uint32_t delay_ms = 0;
    int32_t count = -1;  // how many matching events the rule takes; -1: no limit
};

/** Peer connection results to `clientId` about `remoteClientId` (empty: any) that fail. */
struct PeerFailure {
    std::string clientId;
    std::string remoteClientId;
    int32_t count = 0;
};

}  // namespace VELTRANO::TestRoom
