#pragma once

#include "PromotionAccessPattern.h"

#include <InformationClock.h>
#include <JsonSerializer.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace VELTRANO {

/**
 * The per-promotion cache of the details and status providers: at most one record per id, replaced,
 * never removed (but by `clear`). `Record` has `id`, `isLoading`, `fetchedAt` and `save`. Any thread:
 * one mutex guards the records and is never held while a caller broadcasts or calls the web client.
 */
template <typename Record>
class PromotionRecordCache {
public:
    explicit PromotionRecordCache(uint64_t cache_seconds) : m_cache_seconds(cache_seconds) {}

    /** Whether a record of `id` exists and was fetched less than the cache time before `now`. */
    bool isFresh(const std::string& id, InformationTime now) const {
        if (id.empty()) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_records.find(id);
        return found != m_records.end() && isCacheFresh(found->second.fetchedAt, now, m_cache_seconds);
    }

    /** The record a download of `id` shows while it runs: the held one loading, or a new empty one
     *  fetched at `now`. */
    Record loadingCopy(const std::string& id, InformationTime now) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_records.find(id);
        Record record;
        if (found != m_records.end()) {
            record = found->second;
        } else {
            record.id = id;
            record.fetchedAt = now;
        }
        record.isLoading = true;
        return record;
    }

    /** Stores a copy under its own id; false (nothing stored) for an empty id. */
    bool store(const Record& record) {
        if (record.id.empty()) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.insert_or_assign(record.id, record);
        return true;
    }

    /** The pages' JSON of the record of `id`; "" for an empty id or none held. */
    std::string json(const std::string& id) const {
        if (id.empty()) {
            return std::string();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_records.find(id);
        return found != m_records.end() ? JsonSerializer::serialize(found->second) : std::string();
    }

    /** Makes every record stale; their JSON is still served. */
    void invalidate() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_records) {
            entry.second.fetchedAt = InformationTime{};
        }
    }

    /** Drops every record. */
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
    }

private:
    const uint64_t m_cache_seconds;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Record> m_records;  // guarded by m_mutex
};

namespace promotion {

/** The answer handler of a per-id download; the providers that use it name it their friend. */
struct Settling {
    /**
     * Holds `owner` weakly and the record shown while the download runs. A record received is stored
     * under the id it names (`owner.received`); unless that is the requested id, the requested record
     * goes back to its content before the download, no longer loading (`owner.settle`), as after a
     * failure: no answer leaves a record loading. Web client's worker thread.
     */
    template <typename Owner, typename Record>
    static RecordCallback<Record> handler(std::weak_ptr<Owner> owner, Record working) {
        return [owner = std::move(owner), working = std::move(working)](const WebResponse::Error& error,
                                                                        std::unique_ptr<Record> record) {
            const auto self = owner.lock();
            if (!self) {
                return;
            }
            const bool answered = error.failed == 0 && record;
            const bool is_requested = answered && record->id == working.id;
            if (answered) {
                self->received(std::move(*record));
            }
            if (!is_requested) {
                self->settle(working);
            }
        };
    }
};

}  // namespace promotion

}  // namespace VELTRANO
