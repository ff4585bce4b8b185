// Answers of the room service's GraphQL endpoint: the "errors" mapping, the room and member readers at
// each prefix the typed requests use, the void check of mutations and the path lookups.
#include "AppSyncJson.h"
#include "AppSyncReaders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace VELTRANO;
using namespace VELTRANO::AppSync;

namespace {

const char* const kPrefixes[] = {"data.getRoom", "data.createRoom", "data.createLinkRoom", "data.updateRoom",
                                 "data.enterRoom"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResponseParam response;
    response.body.assign(reinterpret_cast<const char*>(data), size);
    std::vector<ResponseParam::Error> errors;
    (void)response.getErrors(errors);
    (void)response.getErrorCode();
    for (const char* prefix : kPrefixes) {
        roomInfo room;
        (void)getRoomInfoFromJson(prefix, response.body, room);
        std::vector<roomMemberInfo> members;
        (void)getAllMembersInfoFromJson(prefix, response.body, members);
    }
    (void)checkVoidResponse("data.leaveRoom", response.body);
    std::string text;
    double number = 0;
    std::vector<std::string> texts;
    (void)response.getValue("data.getRoom.about.roomId", text);
    (void)response.getValue("data.getRoom.about.maxMemberCount", number);
    (void)response.getValue("data.getRoom.about.tags", texts);
    (void)response.getValueSerialized("data.getRoom.joinedUser", text);
    return 0;
}
