#include "NewsProvider.h"

#include "NewsFilter.h"

#include <utility>

namespace VELTRANO {

NewsProvider::NewsProvider(Config config, const std::shared_ptr<NewsProviderDependency>& dependency,
                           const std::shared_ptr<NewsAccessDelegate>& access,
                           const std::shared_ptr<WidgetManager>& widgets,
                           std::shared_ptr<InformationClock> clock)
    : WidgetBroadcastProvider(widgets),
      m_dependency(dependency),
      m_access(access),
      m_cache(config.cacheSeconds, std::move(clock), *this, kStatusWidget, kContentWidget) {}

std::string NewsProvider::getNewsJsonString() const {
    const auto dependency = m_dependency.lock();
    return dependency ? m_cache.json<NewsFilter>(dependency->accountDataSource()) : std::string();
}

LoadingStatus NewsProvider::getNewsStatus() const {
    return m_cache.status();
}

bool NewsProvider::fetchNews(bool force) {
    if (m_cache.answeredFromCache(force)) {
        return true;
    }
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    return m_cache.start([&] {
        return access->downloadNews(
            InformationCache<News>::handlerOf(weak_from_this(), &NewsProvider::m_cache));
    });
}

}  // namespace VELTRANO
