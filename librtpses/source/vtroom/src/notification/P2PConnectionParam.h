#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO {

/** One peer-to-peer connection request, made from a connection ticket of the room service. A plain value:
 *  copies copy every field. */
struct P2PConnectionParam {
    std::string serverHost;                      // the rendezvous server's host name or address text
    uint16_t serverPort = 0;                     // its UDP port; 0: the peer-to-peer client's default
    std::string connectionServerType;            // the ticket's server type (carried)
    std::string clientId;                        // the own client id
    std::string remoteClientId;                  // the member to connect to
    std::string pairingTicket;                   // the connection ticket id
    std::string connectionRequestType;           // the ticket's request type (carried)
    uint32_t timeout = 0;                        // ms the request may wait for its result; 0: the default
    std::string roomId;                          // the room of the request
    void* context = nullptr;                     // opaque; handed back with the result
    std::map<std::string, std::string> options;  // "realm", "v6fallback"
};

}  // namespace VELTRANO
