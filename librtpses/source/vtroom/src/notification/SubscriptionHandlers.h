#pragma once

// The nine subscription handlers: each takes the compact JSON payload of one "data" message of the room
// or client subscription,
//
//   {"data":{"receiveRoomNotification":{"roomId":R,"clientId":OWN,"type":T,"payload":{...}}}}
//   {"data":{"receiveClientNotification":{"clientId":OWN,"type":T,"payload":{...}}}}
//
// and, when target and type are its own, appends its outcomes to `results` and returns true. False: not
// its own (nothing appended), or a required member was missing or of another kind (ignore `results`).
// Stateless; any thread; they log (facility ROOM) and change nothing else.

#include "SubscriptionHandleResult.h"

#include <VTRoomDataSource.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRANO {

using SubscriptionHandler = bool (*)(const std::string& notificationText,
                                     std::shared_ptr<VTRoomDataSource> dataSource,
                                     const std::string& ownClientId, const std::vector<std::string>& roomIds,
                                     std::vector<SubscriptionHandleResult>& results);

// Room notifications. `roomIds`: [0] the main slot's room, [1] the link slot's (empty when free).
bool enterUserHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                      const std::string& ownClientId, const std::vector<std::string>& roomIds,
                      std::vector<SubscriptionHandleResult>& results);
bool leaveUserHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                      const std::string& ownClientId, const std::vector<std::string>& roomIds,
                      std::vector<SubscriptionHandleResult>& results);
bool chatMessageHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                        const std::string& ownClientId, const std::vector<std::string>& roomIds,
                        std::vector<SubscriptionHandleResult>& results);
bool clientMessageHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                          const std::string& ownClientId, const std::vector<std::string>& roomIds,
                          std::vector<SubscriptionHandleResult>& results);
bool recordingHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                      const std::string& ownClientId, const std::vector<std::string>& roomIds,
                      std::vector<SubscriptionHandleResult>& results);
bool updateRoomInfoHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                           const std::string& ownClientId, const std::vector<std::string>& roomIds,
                           std::vector<SubscriptionHandleResult>& results);

// Client notifications.
bool connectionTicketHandler(const std::string& notificationText,
                             std::shared_ptr<VTRoomDataSource> dataSource, const std::string& ownClientId,
                             const std::vector<std::string>& roomIds,
                             std::vector<SubscriptionHandleResult>& results);
bool forceLeavedHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                        const std::string& ownClientId, const std::vector<std::string>& roomIds,
                        std::vector<SubscriptionHandleResult>& results);
bool linkInvitationHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> dataSource,
                           const std::string& ownClientId, const std::vector<std::string>& roomIds,
                           std::vector<SubscriptionHandleResult>& results);

}  // namespace VELTRANO
