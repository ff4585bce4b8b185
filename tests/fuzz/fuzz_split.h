#pragma once
// Several datagrams, packets or frames in one fuzz input: the parts between 0xFF 0xFE pairs.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrano_fuzz {

/** The parts of `data` separated by 0xFF 0xFE, at most `max_parts` (the rest joins the last one). */
inline std::vector<std::vector<uint8_t>> splitParts(const uint8_t* data, size_t size, size_t max_parts) {
    std::vector<std::vector<uint8_t>> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (parts.size() < max_parts && i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE) {
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back().push_back(data[i]);
    }
    return parts;
}

}  // namespace veltrano_fuzz
