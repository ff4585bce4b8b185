#pragma once
// One round trip of datagrams on 127.0.0.1 through the socket layer, reported line by line.

#include <functional>
#include <string>

namespace VELTRANO {

/** Sends a datagram from a socket without callback to a callback socket, takes it out of the ring,
 *  answers it and receives the answer. The socket layer must be running. Each step is passed to
 *  report as one line. Returns true when every step succeeded. */
bool runLoopbackExchange(const std::function<void(const std::string&)>& report);

}  // namespace VELTRANO
