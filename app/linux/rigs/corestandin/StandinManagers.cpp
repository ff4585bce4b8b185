#include "StandinManagers.h"

#include <utility>

namespace VELTRANO::CoreStandin {

namespace {

// The leading space lets the result be appended directly: "fetchNews" becomes "fetchNews forced".
std::string forced(bool force) {
    return force ? " forced" : "";
}

}  // namespace

// A capacity of 20 is journaled as "RoomEntryHistory.made 20"; it does not limit what `load`
// keeps.
StandinRoomEntryHistory::StandinRoomEntryHistory(std::shared_ptr<StandinJournal> journal,
                                                 const RoomEntryHistoryConfig& config)
    : m_journal(std::move(journal), "RoomEntryHistory") {
    m_journal.record("made " + std::to_string(config.capacity));
}

void StandinRoomEntryHistory::load(const std::string& json) {
    m_journal.record("load " + json);
    m_json = json;
}

// `pretty` changes only the journal entry; the text comes back exactly as loaded.
std::string StandinRoomEntryHistory::getHistoryJson(bool pretty) const {
    m_journal.record(pretty ? "getHistoryJson pretty" : "getHistoryJson");
    return m_json;
}

StandinNewsProvider::StandinNewsProvider(std::shared_ptr<StandinJournal> journal,
                                         const NewsProvider::Config& config)
    : m_journal(std::move(journal), "NewsProvider") {
    m_journal.record("made " + std::to_string(config.cacheSeconds));
}

// Returns true without fetching, so the status stays idle and the news text stays empty.
bool StandinNewsProvider::fetchNews(bool force) {
    m_journal.record("fetchNews" + forced(force));
    return true;
}

StandinAdsProvider::StandinAdsProvider(std::shared_ptr<StandinJournal> journal,
                                       const AdsProvider::Config& config)
    : m_journal(std::move(journal), "AdsProvider") {
    m_journal.record("made " + std::to_string(config.cacheSeconds));
}

bool StandinAdsProvider::fetchAds(bool force) {
    m_journal.record("fetchAds" + forced(force));
    return true;
}

}  // namespace VELTRANO::CoreStandin
