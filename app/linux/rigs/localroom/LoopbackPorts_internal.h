#pragma once

#include <netc.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace VELTRANO::TestRoom {

/**
 * Two UDP ports of 127.0.0.1 that were free a moment ago: both are bound at once (so they differ), read
 * back and released again, for the engine's port keeper and media sockets to bind. Empty when the
 * system gives none.
 */
std::optional<std::pair<uint16_t, uint16_t>> takeFreeLoopbackPortPair();

/** 127.0.0.`host` (1 unless said otherwise) with `port`, as the socket layer spells an endpoint. */
netc_endpoint loopbackEndpoint(uint8_t host, uint16_t port);

}  // namespace VELTRANO::TestRoom
