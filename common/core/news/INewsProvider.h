#pragma once

#include <cstdint>

namespace VELTRANO {

/** How the news provider is made: how long a downloaded list stays fresh. */
struct NewsProviderConfig {
    std::int32_t cache_time_s = 0;
};

/** The news as the composition root asks for them at each login. Main thread. */
class INewsProvider {
public:
    virtual ~INewsProvider() = default;

    /** Downloads the news unless the cached list is fresh; `force` downloads anyway. */
    virtual void fetchNews(bool force) = 0;

protected:
    INewsProvider() = default;
    INewsProvider(const INewsProvider&) = default;
    INewsProvider& operator=(const INewsProvider&) = default;
    INewsProvider(INewsProvider&&) = default;
    INewsProvider& operator=(INewsProvider&&) = default;
};

}  // namespace VELTRANO
