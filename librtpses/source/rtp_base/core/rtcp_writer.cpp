/*
 * Builds a compound RTCP packet front to back in the caller's buffer, with m_position as the write
 * offset. The calls must come in order: beginReports, any number of addReportBlock, addSdes, then
 * addItem. A report header stays open while blocks are added, because its count and length are
 * known only at the end; addSdes closes the last one, so length() covers a finished packet only
 * after that. The methods that append check the remaining room before they write.
 */
#include "rtcp_writer_internal.h"

#include "rtcp_wire_internal.h"
#include "rtp_bytes_internal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kPaddingBit = 0x20;
constexpr uint32_t kPacketHeaderBytes = 8;
constexpr uint32_t kReportReserveBytes = 76;  // kept free after the last block for SDES
constexpr uint32_t kSdesMinimumBytes = 12;
constexpr uint32_t kSdesEndReserveBytes = 4;  // item list end and padding

}  // namespace

// `end` is the offset just past the packet, and end - at must be a multiple of 4. An SR with one
// block has 52 bytes, so the length word is 52 / 4 - 1 = 12.
void RtcpCompoundWriter::writeHeaderWord(uint32_t at, uint8_t first_byte, uint8_t packet_type, uint32_t end) {
    m_buffer[at] = first_byte;
    m_buffer[at + 1] = packet_type;
    rtp_bytes::store16(m_buffer + at + 2, (end - at) / 4 - 1);
}

void RtcpCompoundWriter::openReportHeader(uint8_t packet_type, uint32_t header_bytes) {
    m_report_start = m_position;
    m_report_blocks = 0;
    m_report_open = true;
    // Only the type is stored for now; closeReportHeader reads it back from here when it writes
    // the complete header word.
    m_buffer[m_position + 1] = packet_type;
    rtp_bytes::store32(m_buffer + m_position + 4, m_own_ssrc);
    m_position += header_bytes;
}

void RtcpCompoundWriter::closeReportHeader() {
    if (!m_report_open) {
        return;
    }
    // The block count never exceeds 31, so it fits the low 5 bits beside the version.
    writeHeaderWord(m_report_start, static_cast<uint8_t>(kVersion2 | m_report_blocks),
                    m_buffer[m_report_start + 1], m_position);
    m_report_open = false;
}

void RtcpCompoundWriter::beginReports(uint32_t own_ssrc, const RTP_SENDER_INFO* sender) {
    m_own_ssrc = own_ssrc;
    m_position = 0;
    if (sender == nullptr) {
        openReportHeader(RTCP_TYPE_RR, RTCP_RR_HEADER_BYTES);
        return;
    }
    openReportHeader(RTCP_TYPE_SR, RTCP_SR_HEADER_BYTES);
    uint8_t* info = m_buffer + m_report_start + 8;
    rtp_bytes::store32(info, sender->ntp_seconds);
    rtp_bytes::store32(info + 4, sender->ntp_fraction);
    rtp_bytes::store32(info + 8, sender->rtp_timestamp);
    rtp_bytes::store32(info + 12, sender->packet_count);
    rtp_bytes::store32(info + 16, sender->octet_count);
}

uint32_t RtcpCompoundWriter::addReportBlock(const RtpReportBlock& block) {
    // The 32nd block needs a new RR header, also when the compound began with an SR. It then takes
    // 8 + 24 + 76 = 108 free bytes instead of 100.
    const bool needs_header = m_report_blocks == kMaxBlocksPerHeader;
    const uint32_t needed =
        (needs_header ? RTCP_RR_HEADER_BYTES : 0) + RTCP_REPORT_BLOCK_BYTES + kReportReserveBytes;
    // The first test keeps the unsigned subtraction from wrapping. A refusal comes before any
    // write, so the blocks added so far stay intact.
    if (m_position > m_end || m_end - m_position < needed) {
        return RTP_ERR_GENERAL;
    }
    if (needs_header) {
        closeReportHeader();
        openReportHeader(RTCP_TYPE_RR, RTCP_RR_HEADER_BYTES);
    }
    uint8_t* out = m_buffer + m_position;
    rtp_bytes::store32(out, block.ssrc);
    rtp_bytes::store32(out + 4, block.lost_word);
    rtp_bytes::store32(out + 8, block.extended_highest);
    rtp_bytes::store32(out + 12, block.jitter);
    rtp_bytes::store32(out + 16, block.lsr);
    rtp_bytes::store32(out + 20, block.dlsr);
    m_position += RTCP_REPORT_BLOCK_BYTES;
    ++m_report_blocks;
    return RTP_OK;
}

uint32_t RtcpCompoundWriter::addSdes(const char* cname, const RTP_RTCP_ITEM* caller_sdes) {
    // Done before the room check, so the reports are complete even when the SDES is refused.
    closeReportHeader();
    const uint32_t cname_length = static_cast<uint32_t>(strnlen(cname, RTP_CNAME_BYTES - 1));
    if (m_position > m_end ||
        m_end - m_position <
            std::max(kSdesMinimumBytes, kPacketHeaderBytes + 2 + cname_length + kSdesEndReserveBytes)) {
        return RTP_ERR_GENERAL;
    }
    const uint32_t start = m_position;
    rtp_bytes::store32(m_buffer + start + 4, m_own_ssrc);
    m_position += kPacketHeaderBytes;
    m_buffer[m_position] = RTCP_SDES_CNAME;
    m_buffer[m_position + 1] = static_cast<uint8_t>(cname_length);
    std::memcpy(m_buffer + m_position + 2, cname, cname_length);
    m_position += 2 + cname_length;

    if (caller_sdes != nullptr && caller_sdes->data != nullptr && caller_sdes->length >= 2) {
        // The caller's items are kept only when their list ends properly with a 0 type.
        const uint8_t* data = caller_sdes->data;
        const uint32_t data_length = caller_sdes->length;
        // Remembered so that a bad list can be undone as a whole, leaving just the CNAME.
        const uint32_t items_start = m_position;
        bool ended = false;
        uint32_t at = 0;
        while (at < data_length) {
            const uint8_t type = data[at];
            if (type == 0) {
                ended = true;
                break;
            }
            if (data_length - at < 2 || data_length - at - 2 < data[at + 1]) {
                break;
            }
            const uint32_t item_bytes = 2U + data[at + 1];
            // Too little room also leaves `ended` false, so the caller's items go in completely or
            // not at all.
            if (m_end - m_position < item_bytes + kSdesEndReserveBytes) {
                break;
            }
            // The CNAME is already written and the parser accepts exactly one, so the caller's is
            // stepped over.
            if (type != RTCP_SDES_CNAME) {
                std::memcpy(m_buffer + m_position, data + at, item_bytes);
                m_position += item_bytes;
            }
            at += item_bytes;
        }
        if (!ended) {
            m_position = items_start;
        }
    }
    // At least one 0 byte must end the item list, hence the do loop. A 5-byte CNAME ends at 15 and
    // gets one; a 6-byte one ends at 16 and gets four, which is why 4 bytes are reserved.
    do {
        m_buffer[m_position++] = 0;
    } while ((m_position - start) % 4 != 0);
    writeHeaderWord(start, kVersion2 | 1, RTCP_TYPE_SDES, m_position);
    return RTP_OK;
}

uint32_t RtcpCompoundWriter::addItem(const RTP_RTCP_ITEM& item, bool is_last, bool* placed) {
    *placed = false;
    // Padding is allowed on the last packet only, as readPacket demands. No padding bytes are
    // added here; item.data must already contain them.
    if (item.padding != 0 && !is_last) {
        return RTP_ERR_MALFORMED;
    }
    if (item.data == nullptr && item.length != 0) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    if (item.length % 4 != 0) {
        return RTP_ERR_MALFORMED;
    }
    // Subtracting the header first avoids a sum with item.length that could overflow. Lack of room
    // is no error: RTP_OK with *placed false, and nothing written.
    if (m_position > m_end || m_end - m_position < kPacketHeaderBytes ||
        m_end - m_position - kPacketHeaderBytes < item.length) {
        return RTP_OK;
    }
    const uint32_t start = m_position;
    rtp_bytes::store32(m_buffer + start + 4, m_own_ssrc);
    if (item.length != 0) {
        std::memcpy(m_buffer + start + kPacketHeaderBytes, item.data, item.length);
    }
    m_position += kPacketHeaderBytes + item.length;
    const auto first =
        static_cast<uint8_t>(kVersion2 | (item.padding != 0 ? kPaddingBit : 0) | (item.count & 31));
    writeHeaderWord(start, first, item.packet_type, m_position);
    *placed = true;
    return RTP_OK;
}
