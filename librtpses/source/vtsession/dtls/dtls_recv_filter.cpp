#include "dtls_recv_filter_internal.h"

#include <cstdio>

namespace VELTRANO::DTLS {

namespace {

constexpr size_t kHeaderWithBody0Bytes = 14;
constexpr size_t kRandomOffset = 27;
constexpr size_t kRandomBytes = 32;

uint64_t readBigEndian(const std::vector<uint8_t>& data, size_t offset, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | data[offset + i];
    }
    return value;
}

// A datagram that is exactly one change-cipher-spec record. Peers that pack the following
// encrypted Finished into the same datagram must have it delivered, not held.
bool isLoneChangeCipherSpec(const std::vector<uint8_t>& data, const DtlsHeader& header) {
    if (header.type != kContentChangeCipherSpec) {
        return false;
    }
    const auto length = static_cast<size_t>(readBigEndian(data, 11, 2));
    return data.size() == kDtlsRecordHeaderBytes + length;
}

// The handshake message's fragment offset (3 bytes after the record header, the type, the length and
// the message sequence) is 0: the fragment holds the start of the message, and with it the random.
bool isFirstFragment(const std::vector<uint8_t>& data) {
    constexpr size_t kFragmentOffsetAt = kDtlsRecordHeaderBytes + 6;
    return data.size() >= kFragmentOffsetAt + 3 && readBigEndian(data, kFragmentOffsetAt, 3) == 0;
}

}  // namespace

bool parseDtls12Header(const std::vector<uint8_t>& data, DtlsHeader& header) {
    if (data.size() < kHeaderWithBody0Bytes) {
        return false;
    }
    DtlsHeader parsed;
    parsed.type = data[0];
    parsed.ver = static_cast<uint16_t>(readBigEndian(data, 1, 2));
    parsed.epoch = static_cast<uint16_t>(readBigEndian(data, 3, 2));
    parsed.seqNum = readBigEndian(data, 5, 6);
    parsed.handshakeType = data[13];
    if (parsed.handshakeType != 1 && parsed.ver != kDtls12Version) {
        return false;
    }
    header = parsed;
    return true;
}

bool getRandomFromClientHello(const std::vector<uint8_t>& data, std::vector<uint8_t>& random) {
    if (data.size() < kRandomOffset + kRandomBytes || data[13] != 1) {
        return false;
    }
    random.assign(data.begin() + kRandomOffset, data.begin() + kRandomOffset + kRandomBytes);
    return true;
}

std::string describeRandom(const std::vector<uint8_t>& random) {
    std::string text;
    for (size_t i = 0; i < random.size() && i < 4; ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%x", random[i]);
        text += buf;
    }
    return text;
}

void DtlsRecvFilter::reset() {
    m_lastClientHelloRandom.clear();
    m_heldChangeCipherSpec.clear();
    m_heldEpoch1Record.clear();
}

DtlsRecvFilter::Result DtlsRecvFilter::filter(bool isServer, const std::vector<uint8_t>& datagram) {
    Result result;
    result.parsed = parseDtls12Header(datagram, result.header);
    const DtlsHeader& h = result.header;
    if (!result.parsed) {
        result.deliver.push_back(datagram);
        return result;
    }

    if (isServer) {
        // A ClientHello's first fragment (epoch 0, fragment offset 0) repeating the previous random is a
        // copy or the client's retransmission: the client repeats its ClientHello, under a new record
        // number, when the server's first flight was lost. The library has answered it already and
        // repeats that flight on its own timer, but fails the handshake with a protocol_version alert
        // on a ClientHello record (version DTLS 1.0) arriving after its ServerHello (DTLS 1.2).
        if (h.type == kContentHandshake && h.epoch == 0 && h.handshakeType == 1 &&
            isFirstFragment(datagram)) {
            const std::vector<uint8_t> previous = m_lastClientHelloRandom;
            if (getRandomFromClientHello(datagram, m_lastClientHelloRandom) &&
                m_lastClientHelloRandom == previous) {
                result.verdict = Verdict::kDuplicateClientHello;
                result.random = m_lastClientHelloRandom;
                return result;
            }
        }
        result.deliver.push_back(datagram);
        return result;
    }

    // Client role: the library drops an encrypted record of an epoch it has no keys for yet, which
    // would cost a full retransmission round; so the server's first epoch-1 record and the
    // change-cipher-spec are handed over together, in that order.
    if (h.epoch == 1 && h.seqNum == 0) {
        if (!m_heldChangeCipherSpec.empty()) {
            result.verdict = Verdict::kReleasedEpoch1AfterCcs;
            result.deliver.push_back(std::move(m_heldChangeCipherSpec));
            result.deliver.push_back(datagram);
            m_heldChangeCipherSpec.clear();
            m_heldEpoch1Record.clear();
        } else {
            result.verdict = Verdict::kHeldEpoch1Record;
            m_heldEpoch1Record = datagram;
        }
        return result;
    }
    if (h.epoch == 0 && h.handshakeType == 1 && isLoneChangeCipherSpec(datagram, h)) {
        if (!m_heldEpoch1Record.empty()) {
            result.verdict = Verdict::kReleasedCcsAndEpoch1;
            result.deliver.push_back(datagram);
            result.deliver.push_back(std::move(m_heldEpoch1Record));
            m_heldChangeCipherSpec.clear();
            m_heldEpoch1Record.clear();
        } else {
            result.verdict = Verdict::kHeldChangeCipherSpec;
            m_heldChangeCipherSpec = datagram;
        }
        return result;
    }
    if (h.epoch == 0 && h.type == kContentChangeCipherSpec && !m_heldEpoch1Record.empty()) {
        // A change-cipher-spec packed with more records: deliver it, then what was held.
        result.verdict = Verdict::kReleasedCcsAndEpoch1;
        result.deliver.push_back(datagram);
        result.deliver.push_back(std::move(m_heldEpoch1Record));
        m_heldEpoch1Record.clear();
        return result;
    }
    result.deliver.push_back(datagram);
    return result;
}

}  // namespace VELTRANO::DTLS
