#pragma once

#include "InformationClock.h"
#include "LoadingStatus.h"

#include <AccountDataSource.h>
#include <Country.h>
#include <CountryUtility.h>
#include <JsonSerializer.h>
#include <WebResponse.h>
#include <WidgetBroadcastProvider.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace VELTRANO {

/**
 * What every cached information provider does with its one record: the cache-age test, the loading
 * status with its widget, the handling of a download's answer and the filtered JSON text for a page.
 * A member of its provider, which broadcasts for it; the provider keeps itself alive around `handle`.
 *
 * The mutex guards only the record; broadcasts and status changes happen after it is released. The
 * status is a sequentially consistent atomic. `handle` runs on the web client's worker thread, the rest
 * on the main thread.
 */
template <typename Record>
class InformationCache {
public:
    /** Runs on a newly read record before it is stored (the ads' display order). */
    using Prepare = std::function<void(Record&)>;

    InformationCache(uint64_t cache_seconds, std::shared_ptr<InformationClock> clock,
                     const WidgetBroadcastProvider& widgets, int64_t status_widget, int64_t content_widget,
                     Prepare prepare = {})
        : m_cache_seconds(cache_seconds),
          m_clock(clock ? std::move(clock) : InformationClock::system()),
          m_widgets(widgets),
          m_status_widget(status_widget),
          m_content_widget(content_widget),
          m_prepare(std::move(prepare)) {}

    /** Whether a record is held and still fresh. */
    bool isFresh() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_record && isCacheFresh(m_record->fetchedAt, m_clock->now(), m_cache_seconds);
    }

    /** Unless `force`, answers a fetch from a fresh record: the content widget is broadcast so pages
     *  read the held JSON again, and true. False when a download is needed. */
    bool answeredFromCache(bool force) const {
        if (force || !isFresh()) {
            return false;
        }
        m_widgets.broadcastWidget(m_content_widget, "");
        return true;
    }

    LoadingStatus status() const { return m_status.load(); }

    /** Stores the status and broadcasts its widget, also when the value does not change. */
    void setStatus(LoadingStatus status) {
        m_status.store(status);
        m_widgets.broadcastWidget(m_status_widget, "");
    }

    /**
     * Sets the status to loading and calls `queue`, which returns whether the web client took the
     * request. One it did not take never answers, so the status goes back to idle and the result is
     * false.
     */
    bool start(const std::function<bool()>& queue) {
        setStatus(LoadingStatus::loading);
        if (!queue()) {
            setStatus(LoadingStatus::idle);
            return false;
        }
        return true;
    }

    /**
     * The result handler of a download by `owner`, whose member `cache` this is: it holds the owner
     * only weakly and keeps it alive while it handles the answer; an answer after the owner ended is
     * dropped with false.
     */
    template <typename Owner>
    static WebResultCallback handlerOf(std::weak_ptr<Owner> owner, InformationCache Owner::*cache) {
        return [weak = std::move(owner), cache](const WebResponse& response) {
            const auto self = weak.lock();
            return self ? ((*self).*cache).handle(response) : false;
        };
    }

    /**
     * One answer of the download: a failed response leaves the record; a body read as `Record` replaces
     * it and broadcasts the content widget; a body that is not JSON of the record's form keeps the held
     * record and answers whether there is one. The status is idle afterwards in every case.
     */
    bool handle(const WebResponse& response) {
        if (response.result != 0 || response.error.failed != 0) {
            setStatus(LoadingStatus::idle);
            return false;
        }
        std::unique_ptr<Record> record = JsonSerializer::deserialize<Record>(response.body);
        bool result = false;
        if (record) {
            record->fetchedAt = m_clock->now();
            if (m_prepare) {
                m_prepare(*record);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_record.swap(record);
            }
            record.reset();  // the old record, outside the lock
            m_widgets.broadcastWidget(m_content_widget, "");
            result = true;
        } else {
            std::lock_guard<std::mutex> lock(m_mutex);
            result = m_record != nullptr;
        }
        setStatus(LoadingStatus::idle);
        return result;
    }

    /**
     * The held record filtered by `Filter` for the account's country at now, as JSON text; "" before
     * the first successful download, without an account or for a country that is not known.
     */
    template <typename Filter>
    std::string json(const std::shared_ptr<AccountDataSource>& account) const {
        if (!account) {
            return std::string();
        }
        const std::optional<Country> country = CountryUtility::value(account->getCountryCode());
        if (!country) {
            return std::string();
        }
        const int64_t now = m_clock->nowSeconds();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_record) {
            return std::string();
        }
        return JsonSerializer::serialize(Filter::filter(*m_record, now, *country));
    }

private:
    const uint64_t m_cache_seconds;
    const std::shared_ptr<InformationClock> m_clock;
    const WidgetBroadcastProvider& m_widgets;
    const int64_t m_status_widget;
    const int64_t m_content_widget;
    const Prepare m_prepare;
    mutable std::mutex m_mutex;
    std::unique_ptr<Record> m_record;  // guarded by m_mutex
    std::atomic<LoadingStatus> m_status{LoadingStatus::idle};
};

}  // namespace VELTRANO
