#pragma once

#include <rtp_ses_member_id.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/**
 * The console index each member was given, by client id, so that a member who leaves and comes back is
 * offered the console it had. One journal serves the whole process and all its engines; it keeps at
 * most 199 entries. Any thread: every operation takes the journal's lock.
 */
class QLMemberIndexJournal final {
public:
    static constexpr std::size_t kCapacity = 199;

    /** The process's journal, made on first use. */
    static std::shared_ptr<QLMemberIndexJournal> getSingletonInstance();

    /** Remembers `index` for the member. With the journal full, first forgets the smallest client id,
     *  also when the member is already in it. */
    void updateIndex(const rtp_ses::MemberID& member, std::int32_t index);

    /** The remembered index, or -1. */
    std::int32_t findIndex(const rtp_ses::MemberID& member) const;

    /** True when no member is remembered at `index`. */
    bool isFree(std::int32_t index) const;

    std::size_t size() const;
    void clear();

    /**
     * The console index to suggest for a new member among the engine's `candidates`, or -1 for no
     * preference: none without a room capacity; a trial member (room kind 2) has no remembered index;
     * a remembered index below capacity - 1 that is a candidate wins; otherwise the first candidate
     * that no other member remembers, stopping at the first one not below capacity - 1.
     */
    std::int32_t choose(std::optional<std::int32_t> capacity, const rtp_ses::MemberID& member,
                        const std::vector<std::int32_t>& candidates) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::int32_t> m_indexes;
};
