/*
 * Remembers console indexes by client id and draws on them to suggest one for a joining member.
 * updateIndex fills the map that choose consults through findIndex and isFree. A suggestion
 * reserves nothing: an index counts as taken only once it is passed to updateIndex.
 */
#include "QLMemberIndexJournal.h"

#include <algorithm>

namespace {

std::mutex journalInstanceMutex;
std::shared_ptr<QLMemberIndexJournal> theJournalInstance;

}  // namespace

std::shared_ptr<QLMemberIndexJournal> QLMemberIndexJournal::getSingletonInstance() {
    std::lock_guard<std::mutex> lock(journalInstanceMutex);
    if (!theJournalInstance) {
        theJournalInstance = std::make_shared<QLMemberIndexJournal>();
    }
    return theJournalInstance;
}

void QLMemberIndexJournal::updateIndex(const rtp_ses::MemberID& member, std::int32_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Making room before the insert keeps the size from passing 199. The map is ordered by id, so
    // age plays no part in who is dropped.
    if (m_indexes.size() >= kCapacity) {
        m_indexes.erase(m_indexes.begin());
    }
    m_indexes[member.clientId()] = index;
}

std::int32_t QLMemberIndexJournal::findIndex(const rtp_ses::MemberID& member) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_indexes.find(member.clientId());
    return found == m_indexes.end() ? -1 : found->second;
}

bool QLMemberIndexJournal::isFree(std::int32_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::none_of(m_indexes.begin(), m_indexes.end(),
                        [index](const auto& entry) { return entry.second == index; });
}

std::size_t QLMemberIndexJournal::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_indexes.size();
}

void QLMemberIndexJournal::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_indexes.clear();
}

// Must not hold m_mutex here: findIndex and isFree each lock it, and it is not recursive.
std::int32_t QLMemberIndexJournal::choose(std::optional<std::int32_t> capacity,
                                          const rtp_ses::MemberID& member,
                                          const std::vector<std::int32_t>& candidates) const {
    if (!capacity) {
        return -1;
    }
    const std::int32_t limit = *capacity - 1;
    const std::int32_t preferred =
        member.roomKind() == rtp_ses::MemberID::kRoomKindTemporary ? -1 : findIndex(member);
    if (preferred >= limit) {
        return -1;
    }
    if (std::find(candidates.begin(), candidates.end(), preferred) != candidates.end()) {
        return preferred;
    }
    // With capacity 10 the limit is 9. For candidates 2, 5, 9 and index 2 remembered for someone
    // else, 5 is returned; with 5 remembered too, 9 ends the search with -1.
    for (const std::int32_t candidate : candidates) {
        if (candidate >= limit) {
            return -1;
        }
        if (isFree(candidate)) {
            return candidate;
        }
    }
    return -1;
}
