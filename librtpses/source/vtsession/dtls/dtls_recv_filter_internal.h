#pragma once

// Inspection of incoming DTLS 1.2 datagrams before the library sees them.
//
// DTLS 1.2 record header (RFC 6347 section 4.1), followed here by the first body byte:
//
//   0        1        3        5                 11       13       14
//   +--------+--------+--------+--------+--------+--------+--------+
//   | type   | version| epoch  | sequence number | length | body0  |
//   +--------+--------+--------+--------+--------+--------+--------+
//
// body0 is the handshake message type of a handshake record and the value 1 of a change-cipher-spec
// record. A ClientHello's random lies at bytes 27..58: after the record header (13), the handshake
// header (12) and the client version (2).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::DTLS {

struct DtlsHeader {
    uint8_t type = 0;
    uint16_t ver = 0;
    uint16_t epoch = 0;
    uint64_t seqNum = 0;  // 48 bits on the wire
    uint8_t handshakeType = 0;
};

inline constexpr uint8_t kContentChangeCipherSpec = 20;
inline constexpr uint8_t kContentHandshake = 22;
inline constexpr uint16_t kDtls12Version = 0xFEFD;
inline constexpr size_t kDtlsRecordHeaderBytes = 13;

/** The 3-byte dummy datagram "DMY" that keeps a firewall path open. */
inline const std::vector<uint8_t> DMYPKT{0x44, 0x4D, 0x59};

/** Parses the header; succeeds when byte 13 is 1 or the version is 0xFEFD (needs 14 bytes). */
bool parseDtls12Header(const std::vector<uint8_t>& data, DtlsHeader& header);

/** Reads a ClientHello's 32-byte random (needs 59 bytes and byte 13 equal to 1). */
bool getRandomFromClientHello(const std::vector<uint8_t>& data, std::vector<uint8_t>& random);

/** First four random bytes as lower-case hexadecimal without leading zeros or separators. */
std::string describeRandom(const std::vector<uint8_t>& random);

/**
 * Per-channel filter state: the last ClientHello random (server role) and the held change-cipher-spec
 * and first epoch-1 record (client role). Not thread-safe: the endpoint calls it under its lock.
 */
class DtlsRecvFilter {
public:
    enum class Verdict {
        kDeliver,                 // deliver the datagrams in `deliver` (the input alone)
        kDuplicateClientHello,    // dropped
        kHeldEpoch1Record,        // kept until the change-cipher-spec comes
        kHeldChangeCipherSpec,    // kept until the epoch-1 record comes
        kReleasedEpoch1AfterCcs,  // held change-cipher-spec, then the input
        kReleasedCcsAndEpoch1,    // the input (change-cipher-spec), then the held record
    };

    struct Result {
        Verdict verdict = Verdict::kDeliver;
        bool parsed = false;
        DtlsHeader header;
        std::vector<uint8_t> random;  // the ClientHello random when verdict is kDuplicateClientHello
        std::vector<std::vector<uint8_t>> deliver;
    };

    Result filter(bool isServer, const std::vector<uint8_t>& datagram);
    void reset();

private:
    std::vector<uint8_t> m_lastClientHelloRandom;
    std::vector<uint8_t> m_heldChangeCipherSpec;
    std::vector<uint8_t> m_heldEpoch1Record;
};

}  // namespace VELTRANO::DTLS
