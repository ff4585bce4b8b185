// Notifications of the room and client subscriptions, offered to the nine handlers in the room client's
// order until one takes it, as the dispatcher does; then to every handler, since each one parses the
// text afresh.
#include "SubscriptionHandlers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

const SubscriptionHandler kHandlers[] = {
    enterUserHandler,   connectionTicketHandler, leaveUserHandler,
    forceLeavedHandler, chatMessageHandler,      clientMessageHandler,
    recordingHandler,   updateRoomInfoHandler,   linkInvitationHandler,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> room_ids = {"M", "L"};
    for (const SubscriptionHandler handler : kHandlers) {
        std::vector<SubscriptionHandleResult> results;
        (void)handler(text, nullptr, "me", room_ids, results);
    }
    return 0;
}
