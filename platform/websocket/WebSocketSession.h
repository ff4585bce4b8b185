#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace VELTRANO::AppSync {

/** What one WebSocket connection reports, and how one is set up: the words the Beast client speaks, and
 *  those of the room client's port over it. */
struct WebSocketSession {
    /** Kind of an event. */
    enum CallbackType : uint32_t {
        received = 0,  // a text message arrived; data: the text
        failed = 1,    // sending, pinging or receiving failed; data: the error code in decimal
        opened = 2,    // the opening handshake completed; data empty
        closed = 3,    // the server closed the connection; data empty
    };

    struct CallbackData {
        uint64_t instanceId = 0;  // copied from SessionParam::instanceId
        std::string data;
    };

    /** Called on the client's own io thread, one event at a time. The result is ignored. A standard
     *  exception thrown by it is caught and dropped. */
    using Callback = std::function<int(CallbackType, CallbackData&)>;

    struct SessionParam {
        std::string url;  // "wss://host[:port]/path"; any query it carries is replaced by queryItems
        Callback callback;
        std::map<std::string, std::string> headers;     // extra headers of the opening handshake
        std::map<std::string, std::string> queryItems;  // in key order, values percent-encoded
        uint64_t instanceId = 0;
    };
};

}  // namespace VELTRANO::AppSync
