#pragma once

#include "LoadingStatus.h"

#include <string>

namespace VELTRANO {

/** What the pages read of the news. Main thread. */
class NewsProviderDataSource {
public:
    virtual ~NewsProviderDataSource() = default;
    /** The news valid now for the account's country, as JSON text; "" when there is none to give. */
    virtual std::string getNewsJsonString() const = 0;
    virtual LoadingStatus getNewsStatus() const = 0;

protected:
    NewsProviderDataSource() = default;
    NewsProviderDataSource(const NewsProviderDataSource&) = default;
    NewsProviderDataSource& operator=(const NewsProviderDataSource&) = default;
};

/** What the pages ask of the news. Main thread. */
class NewsProviderDelegate {
public:
    virtual ~NewsProviderDelegate() = default;
    /** Downloads the news unless `force` is false and the held news are fresh; false when it cannot. */
    virtual bool fetchNews(bool force) = 0;

protected:
    NewsProviderDelegate() = default;
    NewsProviderDelegate(const NewsProviderDelegate&) = default;
    NewsProviderDelegate& operator=(const NewsProviderDelegate&) = default;
};

/** The news provider as the core hands it out. */
class INewsProvider : public NewsProviderDataSource, public NewsProviderDelegate {
public:
    ~INewsProvider() override = default;

protected:
    INewsProvider() = default;
    INewsProvider(const INewsProvider&) = default;
    INewsProvider& operator=(const INewsProvider&) = default;
};

}  // namespace VELTRANO
