/*
 * Packet types and byte sizes shared by the RTCP parser and writer, so that both use the same
 * layout.
 */
#pragma once

#include <cstdint>

// RTCP packet types and sizes (RFC 3550 section 6).
inline constexpr uint8_t RTCP_TYPE_SR = 200;
inline constexpr uint8_t RTCP_TYPE_RR = 201;
inline constexpr uint8_t RTCP_TYPE_SDES = 202;
inline constexpr uint8_t RTCP_TYPE_BYE = 203;
inline constexpr uint8_t RTCP_SDES_CNAME = 1;
// Header word, SSRC and 20 bytes of sender information.
inline constexpr uint32_t RTCP_SR_HEADER_BYTES = 28;
inline constexpr uint32_t RTCP_RR_HEADER_BYTES = 8;
inline constexpr uint32_t RTCP_REPORT_BLOCK_BYTES = 24;
