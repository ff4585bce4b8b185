// Compound RTCP as a peer sends it (SR or RR, SDES CNAME, BYE, the APP packet "RTT "): the compound
// parser, then the round-trip probe over the items it accepted, in both probe modes.
#include "rtcp_parser_internal.h"
#include "rtp_rtt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kOwnSsrc = 0x01020304;
constexpr uint32_t kItemCapacity = 8;

uint32_t fixedTick() {
    return 5000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) {
        return 0;  // a datagram is never larger than the socket layer's ring slot
    }
    rtp_rtt_SetTickFunc(fixedTick);
    std::vector<uint8_t> packet(data, data + size);
    RTP_RTCP_ITEM items[kItemCapacity] = {};
    RtcpParsedCompound parsed{};
    const uint32_t result = rtcp_parse_compound(packet.data(), static_cast<uint32_t>(packet.size()), kOwnSsrc,
                                                items, kItemCapacity, parsed);
    (void)rtcp_looks_like_report(packet.data(), static_cast<uint32_t>(packet.size()));
    if (result != 0) {
        return 0;
    }
    if (parsed.item_count > kItemCapacity) {
        std::abort();
    }
    for (uint32_t i = 0; i < parsed.item_count; ++i) {
        const RTP_RTCP_ITEM& item = items[i];
        if (item.length > 0 &&
            (item.data < packet.data() || item.data + item.length > packet.data() + size)) {
            std::abort();  // an item must lie inside the datagram
        }
    }
    if (parsed.has_cname && std::memchr(parsed.cname, 0, sizeof parsed.cname) == nullptr) {
        std::abort();
    }
    RTP_RTT_DELAYS mine{{1, 2, 3, 4, 5, 6, 7}};
    for (const RTP_RTT_DELAYS* delays :
         {static_cast<const RTP_RTT_DELAYS*>(nullptr), static_cast<const RTP_RTT_DELAYS*>(&mine)}) {
        RTP_RTT_OBJ probe{};
        rtp_rtt_Init(&probe, delays);
        RTP_RTCP_ITEM own{};
        rtp_rtt_MakePayload(&probe, &own);  // a probe sent, so that an echo can give a round trip
        RTP_RTT_DELAYS peer{};
        rtp_rtt_ParsePayload(&probe, items, parsed.item_count, &peer);
    }
    return 0;
}
