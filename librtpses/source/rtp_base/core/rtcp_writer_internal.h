#pragma once

#include "rtcp_wire_internal.h"
#include "rtp.h"
#include "rtp_reception_internal.h"

#include <cstdint>

/**
 * Writes one compound RTCP packet into a fixed buffer (RFC 3550 section 6):
 *
 *    0                   1                   2                   3
 *   |V=2|P|  RC/SC  |      PT       |            length             |
 *   |                      SSRC of sender                           |
 *   |   SR: NTP seconds, NTP fraction, RTP timestamp, packets, octets|
 *   |   report blocks of 24 bytes, at most 31 per SR/RR header      |
 *   |   SDES chunk: SSRC, CNAME item, further items, 0, padding     |
 *   |   further packets: header, SSRC, data                         |
 *
 * Length words are (bytes / 4) - 1. Nothing is written past `usable_end`.
 */
class RtcpCompoundWriter final {
public:
    static constexpr uint32_t kMaxBlocksPerHeader = 31;

    RtcpCompoundWriter(uint8_t* buffer, uint32_t usable_end) : m_buffer(buffer), m_end(usable_end) {}

    /** Starts an SR (sender is given) or an RR. */
    void beginReports(uint32_t own_ssrc, const RTP_SENDER_INFO* sender);

    /** Appends a block, opening a new RR header after 31. @return 0 or RTP_ERR_GENERAL (no room). */
    uint32_t addReportBlock(const RtpReportBlock& block);

    /** Writes the SDES packet with the CNAME and the items of `caller_sdes` (may be null). */
    uint32_t addSdes(const char* cname, const RTP_RTCP_ITEM* caller_sdes);

    /**
     * Appends one packet for an item. @return 0 with *placed false when it does not fit (the caller
     * stops there), RTP_ERR_MALFORMED or RTP_ERR_BAD_ARGUMENT for a bad item.
     */
    uint32_t addItem(const RTP_RTCP_ITEM& item, bool is_last, bool* placed);

    uint32_t length() const { return m_position; }

private:
    void openReportHeader(uint8_t packet_type, uint32_t header_bytes);
    void closeReportHeader();
    void writeHeaderWord(uint32_t at, uint8_t first_byte, uint8_t packet_type, uint32_t end);

    uint8_t* m_buffer;
    uint32_t m_end;
    uint32_t m_position = 0;
    uint32_t m_own_ssrc = 0;
    uint32_t m_report_start = 0;
    uint32_t m_report_blocks = 0;
    bool m_report_open = false;
};
