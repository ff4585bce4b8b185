// Rendezvous server records as the group code receives them (enter, port and alive answers, member lists,
// notifications, introductions, starts, terminations): a sequence of records for one handle of a group at
// a point of its join or of a member connection chosen by the input. The header bytes: stage and flags
// (nsgm_fuzz_fixture.h), which header to stamp (bit 0: none, bit 1: the partner's text instead of the
// own), and the manager's clock; then up to eight records separated by 0xFF 0xFE.
#include "fuzz_split.h"
#include "nsgm_fuzz_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

/** What no record may break: the handle's state, its members' states and the trial's member. */
void checkRecords(const nsgm_handle_rec& h) {
    if (h.state > NSGM_STATE_JOINED) {
        std::abort();
    }
    for (const auto& m : h.members) {
        if (m.state > NSGM_MEMBER_CONNECTED) {
            std::abort();
        }
    }
    if (h.trial.member != NSGM_NO_TRIAL && h.trial.member >= NSGM_MEMBER_COUNT) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 8192) {
        return 0;
    }
    const uint8_t stamp = data[1];
    const uint32_t now = nsgm_get32(data + 2);
    nsgm_member_list list{};
    nsgm_handle_rec& h = veltrano_fuzz::prepareHandle(data[0], now, &list);
    const char* text = (stamp & 2u) != 0 ? veltrano_fuzz::kPartnerText : veltrano_fuzz::kOwnText;
    for (auto& record : veltrano_fuzz::splitParts(data + 6, size - 6, 8)) {
        if ((stamp & 1u) == 0) {
            veltrano_fuzz::stampHeader(record.data(), record.size(), text);
        }
        nsgm_dispatch_main_record(record.data(), static_cast<uint32_t>(record.size()),
                                  veltrano_fuzz::serverEnd());
        checkRecords(h);
        g_nsgm.now += 20;
    }
    veltrano_fuzz::releaseAll();
    return 0;
}
