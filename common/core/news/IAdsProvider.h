#pragma once

#include <cstdint>

namespace VELTRANO {

/** How the ads provider is made: how long a downloaded list stays fresh. */
struct AdsProviderConfig {
    std::int32_t cache_time_s = 0;
};

/** The ads as the composition root asks for them at each login. Main thread. */
class IAdsProvider {
public:
    virtual ~IAdsProvider() = default;

    /** Downloads the ads unless the cached list is fresh; `force` downloads anyway. */
    virtual void fetchAds(bool force) = 0;

protected:
    IAdsProvider() = default;
    IAdsProvider(const IAdsProvider&) = default;
    IAdsProvider& operator=(const IAdsProvider&) = default;
    IAdsProvider(IAdsProvider&&) = default;
    IAdsProvider& operator=(IAdsProvider&&) = default;
};

}  // namespace VELTRANO
