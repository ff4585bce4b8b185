// Member datagrams as a port of a member connection receives them (port-check answers, sealed alive
// messages and tries): a sequence for one partner at a point of the connection chosen by the input, each
// sealed with the port's key first so that the handling gets past the opening. The header bytes: stage and
// flags (nsgm_fuzz_fixture.h); bit 0 sends the datagrams as they are instead of sealing them, bit 1 leaves
// the header unstamped, bits 2-3 pick the sender (the partner's address, another one, an IPv6 one), bit 4
// the port; then the manager's clock and up to eight datagrams separated by 0xFF 0xFE.
#include "fuzz_split.h"
#include "nsgm_fuzz_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

netc_endpoint sender(uint8_t choice) {
    switch (choice & 3u) {
        case 0:
            return veltrano_fuzz::loopbackEnd(3, 16010);
        case 1:
            return veltrano_fuzz::loopbackEnd(3, 16011);
        case 2:
            return veltrano_fuzz::loopbackEnd(9, 16010);
        default: {
            netc_endpoint v6{};
            v6.addr.family = NETC_AF_INET6;
            v6.addr.addr[15] = 1;
            v6.port = 16010;
            return v6;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 8192) {
        return 0;
    }
    const uint8_t how = data[1];
    nsgm_handle_rec& h = veltrano_fuzz::prepareHandle(data[0], nsgm_get32(data + 2), nullptr);
    const netc_endpoint from = sender(static_cast<uint8_t>(how >> 2));
    const uint32_t port = (how >> 4) & 1u;
    const auto sealed = std::make_unique<NSGM_CRYPT_BUF>();
    for (auto& datagram : veltrano_fuzz::splitParts(data + 6, size - 6, 8)) {
        if ((how & 2u) == 0) {
            veltrano_fuzz::stampHeader(datagram.data(), datagram.size(), veltrano_fuzz::kPartnerText);
        }
        const uint8_t* bytes = datagram.data();
        uint32_t length = static_cast<uint32_t>(datagram.size());
        if ((how & 1u) == 0) {
            *sealed = NSGM_CRYPT_BUF{datagram.data(), datagram.size(), {}, veltrano_fuzz::kPortKey, 16};
            length = nsgm_encrypt(sealed.get());
            if (length == NSGM_CRYPT_FAILED) {
                continue;
            }
            bytes = sealed->output;
        }
        // The handling may free the record; a freed partner has no ports to receive on.
        nsgm_member_rec& owner = h.members[0];
        if (owner.state == NSGM_MEMBER_FREE || owner.ports[port].slot == NSGM_NO_SOCKET) {
            break;
        }
        nsgm_on_member_datagram(h, owner, port, bytes, length, from);
        if (h.state != NSGM_STATE_JOINED) {
            break;
        }
        g_nsgm.now += 20;
    }
    veltrano_fuzz::releaseAll();
    return 0;
}
