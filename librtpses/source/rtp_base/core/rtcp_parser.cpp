/*
 * Checks a received compound RTCP packet and unpacks it into an RtcpParsedCompound.
 * rtcp_parse_compound lets parseReports walk the leading SR and RR packets and advance the shared
 * offset `at`, then takes the remaining packets in a loop that enforces their order. Both walks
 * get a packet's bounds from readPacket before looking into its body. The SDES, BYE and other
 * checks compare against the sender SSRC, so it must be read from the first packet beforehand.
 * Items are not copied: they point into the caller's buffer and live only as long as its contents.
 */
#include "rtcp_parser_internal.h"

#include "rtcp_wire_internal.h"
#include "rtp_bytes_internal.h"
#include "rtp_reception_internal.h"

#include <cstring>

namespace {

// Place of one packet in the compound: `start` is its offset, `size` its whole length in bytes
// with header word and padding.
struct Packet {
    uint32_t start;
    uint32_t size;
    uint8_t count;
    uint8_t type;
    bool padded;
};

bool isVersion2(uint8_t first) {
    return (first & 0xC0) == 0x80;
}

// Header of the packet at `at`: version 2, its length within the compound, and a padded packet only
// as the last one.
bool readPacket(const uint8_t* data, uint32_t length, uint32_t at, Packet& packet) {
    // The subtraction needs at <= length, which both walks ensure by running only while at <
    // length.
    if (length - at < 4 || !isVersion2(data[at])) {
        return false;
    }
    packet.start = at;
    // The wire holds the number of 32-bit words minus one: 6 gives (6 + 1) * 4 = 28 bytes. A
    // 16-bit field yields at most 262144, so this cannot overflow.
    packet.size = (static_cast<uint32_t>(rtp_bytes::load16(data + at + 2)) + 1) * 4;
    packet.count = data[at] & 31;
    packet.type = data[at + 1];
    packet.padded = (data[at] & 0x20) != 0;
    if (packet.size > length - at) {
        return false;
    }
    return !packet.padded || at + packet.size == length;
}

RTP_REPORT_INFO readBlock(const uint8_t* block) {
    RTP_REPORT_INFO report{};
    report.raw_lost_word = rtp_bytes::load32(block + 4);
    report.loss_percent = rtp_loss_percent(report.raw_lost_word >> 24);
    const uint32_t lost24 = report.raw_lost_word & 0xFFFFFFU;
    // The count is a signed 24-bit number, so its sign bit is spread over the top byte: 0xFFFFFE
    // becomes 0xFFFFFFFE, which is -2.
    report.cumulative_lost =
        (lost24 & 0x800000U) != 0 ? static_cast<int32_t>(lost24 | 0xFF000000U) : static_cast<int32_t>(lost24);
    report.extended_highest_sequence = rtp_bytes::load32(block + 8);
    report.jitter = rtp_bytes::load32(block + 12);
    report.lsr = rtp_bytes::load32(block + 16);
    report.dlsr = rtp_bytes::load32(block + 20);
    report.valid = 1;
    return report;
}

// Leaves `at` on the first packet that is not a report, or at `length` when reports fill the
// compound. An SR is taken only at offset 0; a later one ends this walk and is then rejected by
// the caller's loop.
uint32_t parseReports(const uint8_t* data, uint32_t length, uint32_t own_ssrc, uint32_t& at,
                      RtcpParsedCompound& parsed) {
    while (at < length) {
        Packet packet{};
        if (!readPacket(data, length, at, packet)) {
            return RTP_ERR_MALFORMED;
        }
        const bool is_sr = at == 0 && packet.type == RTCP_TYPE_SR;
        if (!is_sr && packet.type != RTCP_TYPE_RR) {
            return at == 0 ? RTP_ERR_MALFORMED : RTP_OK;
        }
        const uint32_t header = is_sr ? RTCP_SR_HEADER_BYTES : RTCP_RR_HEADER_BYTES;
        // The size must match the block count exactly: an RR with two blocks has 8 + 24 * 2 = 56
        // bytes. This keeps the block loop inside the packet and rules out extra data after the
        // blocks.
        if (packet.size != header + RTCP_REPORT_BLOCK_BYTES * packet.count) {
            return RTP_ERR_MALFORMED;
        }
        if (is_sr) {
            const uint8_t* info = data + at + 8;
            parsed.first_is_sr = true;
            parsed.sender_info.ntp_seconds = rtp_bytes::load32(info);
            parsed.sender_info.ntp_fraction = rtp_bytes::load32(info + 4);
            parsed.sender_info.rtp_timestamp = rtp_bytes::load32(info + 8);
            parsed.sender_info.packet_count = rtp_bytes::load32(info + 12);
            parsed.sender_info.octet_count = rtp_bytes::load32(info + 16);
            parsed.sender_info.valid = 1;
        }
        for (uint32_t i = 0; i < packet.count; ++i) {
            const uint8_t* block = data + at + header + i * RTCP_REPORT_BLOCK_BYTES;
            if (rtp_bytes::load32(block) != own_ssrc) {
                continue;
            }
            if (parsed.has_report_about_us) {
                return RTP_ERR_OWN_SSRC;  // someone else reports on a source with our SSRC
            }
            parsed.has_report_about_us = true;
            parsed.report_about_us = readBlock(block);
        }
        at += packet.size;
    }
    return RTP_OK;
}

// SDES of the sender: one chunk, exactly one CNAME, the item list ended by a 0 byte and zero padding.
bool parseSdes(const uint8_t* data, const Packet& packet, RtcpParsedCompound& parsed) {
    const uint8_t* p = data + packet.start;
    // The mask drops the padding bit, so 0x81 means version 2 with one chunk, padded or not.
    if ((p[0] & 0xDF) != 0x81 || packet.size < 12 || rtp_bytes::load32(p + 4) != parsed.sender_ssrc) {
        return false;
    }
    uint32_t end = packet.size;
    if (packet.padded) {
        const uint8_t pad = p[end - 1];
        // The last byte counts the padding including itself; it may not reach back into the 8
        // bytes of header and SSRC.
        if (pad == 0 || pad > end - 8) {
            return false;
        }
        end -= pad;
    }
    uint32_t at = 8;
    uint32_t cnames = 0;
    while (true) {
        if (at >= end) {
            return false;
        }
        const uint8_t type = p[at];
        if (type == 0) {
            break;
        }
        // The first test makes the length byte readable and keeps the second subtraction from
        // wrapping. With 12 bytes left, a text length of 10 passes and 11 fails.
        if (end - at < 2 || end - at - 2 < p[at + 1]) {
            return false;
        }
        const uint8_t item_length = p[at + 1];
        if (type == RTCP_SDES_CNAME) {
            ++cnames;
            // Longer text is cut to 63 bytes to leave room for the 0 byte, while `at` still moves
            // by the full wire length.
            const uint32_t kept = item_length < RTP_CNAME_BYTES - 1 ? item_length : RTP_CNAME_BYTES - 1;
            std::memcpy(parsed.cname, p + at + 2, kept);
            parsed.cname[kept] = '\0';
        }
        at += 2U + item_length;
    }
    for (; at < end; ++at) {
        if (p[at] != 0) {
            return false;
        }
    }
    // With a second CNAME the later text has replaced the first, but the packet is refused and
    // has_cname stays false.
    parsed.has_cname = cnames == 1;
    return cnames == 1;
}

bool parse_rtcp_bye(const uint8_t* data, const Packet& packet, RtcpParsedCompound& parsed) {
    const uint8_t* p = data + packet.start;
    // A count of 0 puts the end right after the header word; such a BYE is accepted and names
    // nobody.
    const uint32_t list_end = 4 + 4U * packet.count;
    if (list_end > packet.size) {
        return false;
    }
    // Bytes after the list start with the length of a reason text: one SSRC in a 12-byte packet
    // gives list_end 8, so that length may be at most 3.
    if (list_end < packet.size && list_end + 1 + p[list_end] > packet.size) {
        return false;
    }
    for (uint32_t i = 0; i < packet.count; ++i) {
        if (rtp_bytes::load32(p + 4 + 4 * i) == parsed.sender_ssrc) {
            parsed.bye_for_sender = true;
        }
    }
    return true;
}

// Applied to each type other than SR, RR, SDES and BYE. The minimum of 8 bytes makes the SSRC
// readable and keeps the size - 8 in addItem from wrapping.
bool parse_rtcp_app(const uint8_t* data, const Packet& packet, const RtcpParsedCompound& parsed) {
    return packet.size >= 8 && rtp_bytes::load32(data + packet.start + 4) == parsed.sender_ssrc;
}

void addItem(uint8_t* data, const Packet& packet, RTP_RTCP_ITEM* items, uint32_t capacity,
             RtcpParsedCompound& parsed) {
    // Without a list, or with a full one, the packet is dropped silently and parsing goes on, so
    // item_count is the number stored, not the number received.
    if (items == nullptr || parsed.item_count >= capacity) {
        return;
    }
    RTP_RTCP_ITEM& item = items[parsed.item_count++];
    item.padding = packet.padded ? 1 : 0;
    item.count = packet.count;
    item.packet_type = packet.type;
    item.length = packet.size - 8;
    item.data = data + packet.start + 8;
}

}  // namespace

bool rtcp_looks_like_report(const uint8_t* data, uint32_t length) {
    return length >= 8 && isVersion2(data[0]) && (data[1] == RTCP_TYPE_SR || data[1] == RTCP_TYPE_RR);
}

uint32_t rtcp_parse_compound(uint8_t* data, uint32_t length, uint32_t own_ssrc, RTP_RTCP_ITEM* items,
                             uint32_t capacity, RtcpParsedCompound& parsed) {
    // An error return can leave `parsed` partly filled, so its contents count only together with
    // RTP_OK.
    parsed = RtcpParsedCompound{};
    if (!rtcp_looks_like_report(data, length) || length % 4 != 0) {
        return RTP_ERR_MALFORMED;
    }
    parsed.sender_ssrc = rtp_bytes::load32(data + 4);
    uint32_t at = 0;
    const uint32_t reports = parseReports(data, length, own_ssrc, at, parsed);
    if (reports != RTP_OK) {
        return reports;
    }
    bool seen_sdes = false;
    bool seen_bye = false;
    bool seen_other = false;
    while (at < length) {
        Packet packet{};
        if (!readPacket(data, length, at, packet) || packet.type == RTCP_TYPE_SR ||
            packet.type == RTCP_TYPE_RR) {
            return RTP_ERR_MALFORMED;
        }
        if (packet.type == RTCP_TYPE_SDES) {
            // SDES must directly follow the reports. A compound without one still passes, with
            // has_cname false.
            if (seen_sdes || seen_bye || seen_other || !parseSdes(data, packet, parsed)) {
                return RTP_ERR_MALFORMED;
            }
            seen_sdes = true;
            addItem(data, packet, items, capacity, parsed);
        } else if (packet.type == RTCP_TYPE_BYE) {
            // Further BYEs may follow. None becomes an item; the caller learns of them only
            // through bye_for_sender.
            if (!parse_rtcp_bye(data, packet, parsed)) {
                return RTP_ERR_MALFORMED;
            }
            seen_bye = true;
        } else {
            if (seen_bye || !parse_rtcp_app(data, packet, parsed)) {
                return RTP_ERR_MALFORMED;
            }
            seen_other = true;
            addItem(data, packet, items, capacity, parsed);
        }
        at += packet.size;
    }
    return RTP_OK;
}
