#include "StandinManagers.h"

#include <utility>

namespace VELTRANO::CoreStandin {

namespace {

std::string forced(bool force) {
    return force ? " forced" : "";
}

}  // namespace

StandinRoomEntryHistory::StandinRoomEntryHistory(std::shared_ptr<StandinJournal> journal,
                                                 const RoomEntryHistoryConfig& config)
    : m_journal(std::move(journal), "RoomEntryHistory") {
    m_journal.record("made " + std::to_string(config.max_entries));
}

void StandinRoomEntryHistory::load(const std::string& json) {
    m_journal.record("load " + json);
    m_json = json;
}

std::string StandinRoomEntryHistory::getHistoryJson(bool pretty) const {
    m_journal.record(pretty ? "getHistoryJson pretty" : "getHistoryJson");
    return m_json;
}

StandinNewsProvider::StandinNewsProvider(std::shared_ptr<StandinJournal> journal,
                                         const NewsProviderConfig& config)
    : m_journal(std::move(journal), "NewsProvider") {
    m_journal.record("made " + std::to_string(config.cache_time_s));
}

void StandinNewsProvider::fetchNews(bool force) {
    m_journal.record("fetchNews" + forced(force));
}

StandinAdsProvider::StandinAdsProvider(std::shared_ptr<StandinJournal> journal,
                                       const AdsProviderConfig& config)
    : m_journal(std::move(journal), "AdsProvider") {
    m_journal.record("made " + std::to_string(config.cache_time_s));
}

void StandinAdsProvider::fetchAds(bool force) {
    m_journal.record("fetchAds" + forced(force));
}

StandinPromotionHolder::StandinPromotionHolder(std::shared_ptr<StandinJournal> journal,
                                               const PromotionHolderConfig& config)
    : m_journal(std::move(journal), "PromotionHolder") {
    m_journal.record(
        "made " + std::to_string(config.promotion_list_s) + " " + std::to_string(config.promotion_details_s) +
        " " + std::to_string(config.promotion_status_s) + " " + std::to_string(config.self_promotion_s));
}

void StandinPromotionHolder::fetchPromotion(bool force) {
    m_journal.record("fetchPromotion" + forced(force));
}

void StandinPromotionHolder::fetchSelfPromotion(bool force) {
    m_journal.record("fetchSelfPromotion" + forced(force));
}

}  // namespace VELTRANO::CoreStandin
