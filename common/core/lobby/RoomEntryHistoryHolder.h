#pragma once

#include "IRoomEntryHistoryHolder.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The rooms the user entered, newest last, one entry per room id, at most `capacity` of them when a
 * configuration is given. Every operation takes the holder's mutex: any thread.
 */
class RoomEntryHistoryHolder final : public IRoomEntryHistoryHolder,
                                     public RoomEntryHistoryHolderDataSource,
                                     public RoomEntryHistoryHolderDelegate {
public:
    using Config = RoomEntryHistoryConfig;

    /** Without a configuration nothing is ever dropped; a capacity of 0 throws `std::invalid_argument`. */
    explicit RoomEntryHistoryHolder(std::optional<Config> config);

    /**
     * Replaces the history with the one in `json` when it parses as an object or an array: entries found
     * by name, a missing or non-text member left empty; a plain-value element ends the reading, it and
     * the later ones stay as empty entries. A text that does not parse, or a lone scalar, keeps the list.
     */
    void load(const std::string& json) override;
    void clear() override;

    std::optional<RoomEntry> getEntry(const std::string& room_id) const override;
    std::optional<RoomEntry> getLastEntry() const override;
    std::string getHistoryJson(bool latest_only) const override;
    bool recordEntry(const RoomEntry& entry) override;

    /** The number of entries. */
    std::optional<std::size_t> size() const;
    /** Drops the oldest entries beyond the capacity. */
    void shrink();

private:
    std::unique_ptr<RoomEntryHistory> m_history;
    std::optional<Config> m_config;
    mutable std::mutex m_mutex;
};

}  // namespace VELTRANO
