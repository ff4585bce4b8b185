#pragma once

// Small checks shared by the device driver tests: a list entry's row, and the level of a recording.

#include <QLWidgetBinder.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace VELTRANO::TestDrivers {

/** The row of the entry `name` in a list widget; -1 when it has none. */
inline int rowOf(const QLWidgetBinder& list, const std::string& name) {
    const auto& entries = list.List();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

/** Root mean square of the samples; 0 for none. */
inline double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float sample : samples) {
        sum += double{sample} * sample;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace VELTRANO::TestDrivers
