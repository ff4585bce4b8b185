#pragma once

#include <cstdint>

namespace VELTRANO {

/** Whether a provider's download is under way. A failed download is no status of its own: the status
 *  falls back to idle while the content stays as it was. */
enum class LoadingStatus : int32_t {
    idle = 0,
    loading = 1,
};

}  // namespace VELTRANO
