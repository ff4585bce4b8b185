#include "output_bell.h"

namespace VELTRANO::MemberWiring {

void OutputBell::write(const double* interleaved, uint32_t frames) {
    m_inner->write(interleaved, frames);
    uint64_t mark = m_mark.load(std::memory_order_acquire);
    // Only the mark looked at is cleared: one set meanwhile stays for the next block.
    if (mark != kNoMark && m_file->framesTaken() >= mark &&
        m_mark.compare_exchange_strong(mark, kNoMark, std::memory_order_acq_rel)) {
        m_bell->ring();
    }
}

}  // namespace VELTRANO::MemberWiring
