#pragma once

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The block's delay memory as the register kernels address it: cells relative to a write position that
 * moves down one cell per sample, wrapping in a power-of-two memory the kernel shares and never owns.
 */
class RegisterDelay {
public:
    /** `floats` must be a power of two. */
    RegisterDelay(float* cells, uint32_t floats) : base(cells), mask(floats - 1) {}

    float& Cell(uint32_t address) { return base[(address + position) & mask]; }
    void Advance() { position = (position - 1) & mask; }
    void Rewind() { position = 0; }
    uint32_t Position() const { return position; }

private:
    float* base;
    uint32_t mask;
    uint32_t position = 0;
};

}  // namespace heff::dmi::up::sef
