// Datagrams on a member's media socket that are not RTP: the demultiplexing test that picks DTLS (and
// the keep-open dummy) from the rest, then the DTLS receive filter over the sequence, in the role the
// first byte picks: duplicate ClientHellos dropped, a change-cipher-spec and the first epoch-1 record
// held and released in order. Datagrams are separated by 0xFF 0xFE.
#include "VTRTPSESUnknownData.h"
#include "fuzz_split.h"
#include "dtls_recv_filter_internal.h"
#include "rtcp_parser_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace VELTRANO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) {
        return 0;
    }
    const bool is_server = (data[0] & 1) != 0;
    const std::vector<std::vector<uint8_t>> datagrams = veltrano_fuzz::splitParts(data + 1, size - 1, 32);
    DTLS::DtlsRecvFilter filter;
    for (const std::vector<uint8_t>& datagram : datagrams) {
        const auto length = static_cast<uint32_t>(datagram.size());
        const bool dtls = Session::VTRTPSES_is_dtls_datagram(datagram.data(), length);
        const bool rtcp = rtcp_looks_like_report(datagram.data(), length);
        if (dtls && rtcp) {
            std::abort();  // RTCP starts at 128, DTLS below 64: never both
        }
        if (!dtls) {
            continue;
        }
        DTLS::DtlsHeader header;
        std::vector<uint8_t> random;
        (void)DTLS::parseDtls12Header(datagram, header);
        if (DTLS::getRandomFromClientHello(datagram, random)) {
            (void)DTLS::describeRandom(random);
        }
        const DTLS::DtlsRecvFilter::Result result = filter.filter(is_server, datagram);
        if (result.deliver.size() > 2) {
            std::abort();
        }
    }
    filter.reset();
    return 0;
}
