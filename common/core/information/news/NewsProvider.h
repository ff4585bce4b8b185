#pragma once

#include "INewsProvider.h"
#include "InformationCache.h"
#include "InformationClock.h"
#include "News.h"
#include "NewsProviderDependency.h"

#include <BroadcastProvider.h>
#include <NewsAccessDelegate.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * Downloads the news, keeps the last downloaded news for `Config::cacheSeconds`, and gives the pages
 * those valid now for the account's country. Announces on the news panel: widget 1 at every status
 * change, widget 2 whenever the JSON may have changed. Main thread; the download's answer is handled on
 * the web client's worker thread.
 */
class NewsProvider final : public std::enable_shared_from_this<NewsProvider>,
                           public INewsProvider,
                           public BroadcastProvider,
                           public WidgetBroadcastProvider {
public:
    struct Config {
        uint64_t cacheSeconds = 60;
    };
    static constexpr int64_t kStatusWidget = 1;
    static constexpr int64_t kContentWidget = 2;

    /** The last three are kept weakly. `clock` is the system clock unless a test gives another. */
    NewsProvider(Config config, const std::shared_ptr<NewsProviderDependency>& dependency,
                 const std::shared_ptr<NewsAccessDelegate>& access,
                 const std::shared_ptr<WidgetManager>& widgets,
                 std::shared_ptr<InformationClock> clock = nullptr);

    std::string getNewsJsonString() const override;
    LoadingStatus getNewsStatus() const override;
    /** False when the access delegate is gone or the web client did not take the request. */
    bool fetchNews(bool force) override;

private:
    std::weak_ptr<NewsProviderDependency> m_dependency;
    std::weak_ptr<NewsAccessDelegate> m_access;
    InformationCache<News> m_cache;
};

}  // namespace VELTRANO
