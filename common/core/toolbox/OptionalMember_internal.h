#pragma once

#include <JsonSerializer.h>

#include <cstdint>
#include <optional>

namespace VELTRANO {

/** Writes `value` under `name` only when it is present: the tool files leave unknown sizes out. */
inline void saveOptionalMember(cereal::JSONOutputArchive& archive, const char* name,
                               const std::optional<int64_t>& value) {
    if (value) {
        archive(cereal::make_nvp(name, *value));
    }
}

}  // namespace VELTRANO
