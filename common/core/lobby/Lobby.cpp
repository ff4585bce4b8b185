#include "Lobby.h"

#include "RoomCatalogV1.h"
#include "RoomLinkBuilder.h"
#include "RoomTagDictionary.h"

#include <CountryUtility.h>
#include <GuardedJson.h>
#include <JsonSerializer.h>
#include <LobbyAccessDelegate.h>
#include <LockStatusUtility.h>
#include <LogCreatorDelegate.h>
#include <PreferencesDataSource.h>
#include <PreferencesDelegate.h>
#include <SystemDataSource.h>
#include <UriDataSource.h>

#include <utility>

namespace VELTRANO {

namespace {

/** {"keys": [...]} as the pages send and read each filter preference. */
struct FilterKeys {
    std::vector<std::string> keys;

    void save(cereal::JSONOutputArchive& archive) const {
        archive.setNextName("keys");
        archive.startNode();
        archive.makeArray();
        for (const std::string& key : keys) {
            archive(key);
        }
        archive.finishNode();
    }
};

template <typename Set, typename KeyOf>
std::string keysJson(const Set& set, KeyOf keyOf) {
    FilterKeys out;
    for (const auto& member : set) {
        out.keys.push_back(keyOf(member));
    }
    return JsonSerializer::serialize(out);
}

/** The texts of {"keys": [text, ...]}; none when the text is not that object. */
std::optional<std::vector<std::string>> readKeys(const std::string& json) {
    rapidjson::Document document;
    if (!parseGuardedJson(json, document) || !document.IsObject()) {
        return std::nullopt;
    }
    const auto found = document.FindMember("keys");
    if (found == document.MemberEnd() || !found->value.IsArray()) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (const rapidjson::Value& element : found->value.GetArray()) {
        if (!element.IsString()) {
            return std::nullopt;
        }
        keys.emplace_back(element.GetString(), element.GetStringLength());
    }
    return keys;
}

template <typename Value, typename Utility>
std::set<Value> valuesOf(const std::vector<std::string>& keys, Utility valueOf) {
    std::set<Value> out;
    for (const std::string& key : keys) {
        if (const std::optional<Value> value = valueOf(key)) {
            out.insert(*value);
        }
    }
    return out;
}

}  // namespace

Lobby::Lobby(const std::shared_ptr<LobbyDependency>& dependency,
             const std::shared_ptr<LobbyAccessDelegate>& access,
             const std::shared_ptr<WidgetManager>& widgets, Clock clock)
    : WidgetBroadcastProvider(widgets),
      m_dependency(dependency),
      m_access(access),
      m_clock(std::move(clock)),
      m_tags(std::make_shared<const Dictionary>("tags")) {
    m_online.statusWidget = onlineStatusWidget;
    m_online.catalogWidget = onlineCatalogWidget;
    m_online.filteredWidget = filteredOnlineWidget;
    m_online.dropsEmptyRooms = true;
    m_offline.statusWidget = offlineStatusWidget;
    m_offline.catalogWidget = offlineCatalogWidget;
    m_offline.filteredWidget = filteredOfflineWidget;
    m_offline.dropsEmptyRooms = false;
}

void Lobby::initialize() {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    if (!preferences) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_filter_lock);
    m_filter.enabled = preferences->isEnabledRoomFilter();
    m_filter.countries = preferences->getPreferredCountries();
    m_filter.locks = preferences->getPreferredLocks();
    m_filter.tags = preferences->getPreferredTags();
}

void Lobby::finalize() {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
    if (!preferences) {
        return;
    }
    RoomFilter filter;
    {
        std::lock_guard<std::mutex> lock(m_filter_lock);
        filter = m_filter;
    }
    preferences->setEnabledRoomFilter(filter.enabled);
    preferences->setPreferredCountries(filter.countries);
    preferences->setPreferredLocks(filter.locks);
    preferences->setPreferredTags(filter.tags);
}

Lobby::Shelf* Lobby::shelfOf(RoomStatus status) {
    return const_cast<Shelf*>(std::as_const(*this).shelfOf(status));
}

const Lobby::Shelf* Lobby::shelfOf(RoomStatus status) const {
    switch (status) {
        case RoomStatus::online:
            return &m_online;
        case RoomStatus::offline:
            return &m_offline;
    }
    return nullptr;
}

std::string Lobby::getRoomCatalogJson(RoomStatus status) const {
    const Shelf* shelf = shelfOf(status);
    if (shelf == nullptr) {
        return std::string();
    }
    std::lock_guard<std::mutex> lock(shelf->lock);
    return shelf->catalog ? JsonSerializer::serialize(*shelf->catalog) : std::string();
}

std::string Lobby::getFilteredRoomCatalogJson(RoomStatus status) const {
    const Shelf* shelf = shelfOf(status);
    if (shelf == nullptr) {
        return std::string();
    }
    std::lock_guard<std::mutex> lock(shelf->lock);
    return shelf->filtered ? JsonSerializer::serialize(*shelf->filtered) : std::string();
}

std::int32_t Lobby::getRoomCatalogStatus(RoomStatus status) const {
    const Shelf* shelf = shelfOf(status);
    return shelf == nullptr ? 0 : shelf->status.load();
}

std::shared_ptr<RoomProperty> Lobby::getProperty(const std::string& room_id) const {
    for (const Shelf* shelf : {&m_online, &m_offline}) {
        std::lock_guard<std::mutex> lock(shelf->lock);
        if (!shelf->catalog) {
            continue;
        }
        for (const RoomProperty& room : shelf->catalog->properties) {
            if (room.id == room_id) {
                return std::make_shared<RoomProperty>(room);
            }
        }
    }
    return nullptr;
}

std::shared_ptr<const Dictionary> Lobby::tagDictionary() const {
    std::lock_guard<std::mutex> lock(m_tags_lock);
    return m_tags;
}

std::vector<std::string> Lobby::getAvailableTags() const {
    std::vector<std::string> keys;
    for (const auto& item : tagDictionary()->entries()) {
        keys.push_back(item ? item->key() : std::string());
    }
    return keys;
}

std::string Lobby::getTagDictionary() const {
    return tagDictionary()->jsonString();
}

bool Lobby::isEnabledFilter() const {
    std::lock_guard<std::mutex> lock(m_filter_lock);
    return m_filter.enabled;
}

std::set<Country> Lobby::getPreferredCountries() const {
    std::lock_guard<std::mutex> lock(m_filter_lock);
    return m_filter.countries;
}

std::set<LockStatus> Lobby::getPreferredLocks() const {
    std::lock_guard<std::mutex> lock(m_filter_lock);
    return m_filter.locks;
}

std::set<std::string> Lobby::getPreferredTags() const {
    std::lock_guard<std::mutex> lock(m_filter_lock);
    return m_filter.tags;
}

std::string Lobby::getPreferredCountriesJsonString() const {
    return keysJson(getPreferredCountries(), [](Country country) { return CountryUtility::key(country); });
}

std::string Lobby::getPreferredLocksJsonString() const {
    return keysJson(getPreferredLocks(), [](LockStatus lock) { return LockStatusUtility::key(lock); });
}

std::string Lobby::getPreferredTagsJsonString() const {
    return keysJson(getPreferredTags(), [](const std::string& tag) { return tag; });
}

std::string Lobby::getQuery() const {
    std::lock_guard<std::mutex> lock(m_filter_lock);
    return m_filter.query;
}

std::string Lobby::getLink(const std::string& room_id) const {
    const std::shared_ptr<RoomProperty> room = getProperty(room_id);
    if (!room) {
        return std::string();
    }
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    if (!uri) {
        return std::string();
    }
    return RoomLinkBuilder::buildRoomLink(uri->getWebApiUri(), *room);
}

template <typename Value>
void Lobby::changeFilter(Value RoomFilter::*member, Value value, Widget widget, bool only_when_enabled) {
    bool enabled = false;
    {
        std::lock_guard<std::mutex> lock(m_filter_lock);
        if (m_filter.*member == value) {
            return;
        }
        m_filter.*member = std::move(value);
        enabled = m_filter.enabled;
    }
    broadcastWidget(widget, std::string());
    if (!only_when_enabled || enabled) {
        applyFilterToBoth();
    }
}

void Lobby::setEnabledFilter(bool enabled) {
    // Switching off re-filters as well: the search text still applies.
    changeFilter(&RoomFilter::enabled, enabled, filterEnabledWidget, false);
}

void Lobby::setPreferredCountries(const std::vector<std::string>& keys) {
    changeFilter(&RoomFilter::countries, valuesOf<Country>(keys, &CountryUtility::value), countriesWidget,
                 true);
}

void Lobby::setPreferredCountries(const std::string& json) {
    if (const auto keys = readKeys(json)) {
        setPreferredCountries(*keys);
    }
}

void Lobby::setPreferredLocks(const std::vector<std::string>& keys) {
    changeFilter(&RoomFilter::locks, valuesOf<LockStatus>(keys, &LockStatusUtility::value), locksWidget,
                 true);
}

void Lobby::setPreferredLocks(const std::string& json) {
    if (const auto keys = readKeys(json)) {
        setPreferredLocks(*keys);
    }
}

void Lobby::setPreferredTags(const std::vector<std::string>& keys) {
    changeFilter(&RoomFilter::tags, std::set<std::string>(keys.begin(), keys.end()), tagsWidget, true);
}

void Lobby::setPreferredTags(const std::string& json) {
    if (const auto keys = readKeys(json)) {
        setPreferredTags(*keys);
    }
}

void Lobby::setQuery(const std::string& query) {
    // The search text applies whether or not the filter is on.
    changeFilter(&RoomFilter::query, query, queryWidget, false);
}

void Lobby::fetchRoomCatalog(RoomStatus status, bool force) {
    Shelf* shelf = shelfOf(status);
    if (shelf == nullptr) {
        return;
    }
    if (!force) {
        std::int64_t age = 0;
        {
            std::lock_guard<std::mutex> lock(shelf->lock);
            if (shelf->catalog) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                    m_clock() - shelf->catalog->timestamp);
                age = elapsed.count() / 1000000;
            } else {
                age = -1;  // no catalog yet: counts as stale
            }
        }
        // Compared unsigned: a clock set back before the catalog's time makes it stale as well.
        if (static_cast<std::uint64_t>(age) <= kFreshSeconds) {
            broadcastWidget(shelf->catalogWidget, std::string());
            broadcastWidget(shelf->filteredWidget, std::string());
            return;
        }
    }
    download(status);
}

void Lobby::download(RoomStatus status) {
    const auto access = m_access.lock();
    Shelf* shelf = shelfOf(status);
    if (!access || shelf == nullptr) {
        return;
    }
    setStatus(*shelf, 1);
    const std::weak_ptr<Lobby> weak = weak_from_this();
    const WebResultCallback callback = [weak, status](const WebResponse& response) {
        const auto self = weak.lock();
        return self ? self->complete(status, response) : false;
    };
    const RoomSearchParameter first_page;
    const bool queued = status == RoomStatus::online
                            ? access->downloadOnlineRoomCatalog(first_page, callback)
                            : access->downloadOfflineRoomCatalog(first_page, callback);
    if (!queued) {
        // No completion will come: without this the page would show loading for ever.
        setStatus(*shelf, 0);
    }
}

bool Lobby::complete(RoomStatus status, const WebResponse& response) {
    Shelf& shelf = *shelfOf(status);
    std::unique_ptr<RoomCatalog> catalog;
    if (response.result == 0 && response.error.failed == 0) {
        if (const std::unique_ptr<RoomCatalogV1> cloud =
                JsonSerializer::deserialize<RoomCatalogV1>(response.body)) {
            catalog = cloud->roomCatalogV2();
        }
    }
    if (!catalog) {
        // The catalog held and its time stay, so the cache still answers from it.
        setStatus(shelf, 0);
        return false;
    }
    catalog->timestamp = m_clock();
    catalog->sort();
    {
        std::lock_guard<std::mutex> lock(shelf.lock);
        shelf.catalog = std::move(catalog);
    }
    applyFilter(status);
    setStatus(shelf, 0);
    return true;
}

void Lobby::applyFilter(RoomStatus status) {
    Shelf& shelf = *shelfOf(status);
    std::optional<Language> language;
    if (const auto dependency = m_dependency.lock()) {
        if (const auto system = dependency->systemDataSource()) {
            language = system->getLanguage();
        }
    }
    setStatus(shelf, 1);
    RoomFilter filter;
    {
        std::lock_guard<std::mutex> lock(m_filter_lock);
        filter = m_filter;
    }
    const std::shared_ptr<const Dictionary> tags = tagDictionary();
    {
        std::lock_guard<std::mutex> lock(shelf.lock);
        if (shelf.catalog) {
            shelf.filtered = shelf.catalog->filteredCatalog(filter, language.value_or(Language::english),
                                                            *tags, shelf.dropsEmptyRooms);
        }
    }
    broadcastWidget(shelf.catalogWidget, std::string());
    broadcastWidget(shelf.filteredWidget, std::string());
    setStatus(shelf, 0);
}

void Lobby::applyFilterToBoth() {
    applyFilter(RoomStatus::online);
    applyFilter(RoomStatus::offline);
}

void Lobby::setStatus(Shelf& shelf, std::int32_t status) {
    shelf.status.store(status);
    broadcastWidget(shelf.statusWidget, std::string());
}

bool Lobby::downloadTagDictionary() {
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    const std::weak_ptr<Lobby> weak = weak_from_this();
    return access->downloadRoomTagDictionary([weak](const WebResponse& response) {
        if (response.result != 0 || response.error.failed != 0) {
            return false;
        }
        const auto self = weak.lock();
        if (!self) {
            return false;
        }
        std::unique_ptr<Dictionary> decoded = decodeRoomTagDictionary(response.body, *self->tagDictionary());
        if (!decoded) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(self->m_tags_lock);
            self->m_tags = std::move(decoded);
        }
        self->broadcastWidget(tagDictionaryWidget, std::string());
        return true;
    });
}

void Lobby::logRoomLinkCopy(const std::string& room_id, const std::string& share_target) {
    if (share_target.empty()) {
        return;
    }
    const auto dependency = m_dependency.lock();
    if (const auto log = dependency ? dependency->logCreatorDelegate() : nullptr) {
        log->sendCopyingRoomLink(room_id, share_target);
    }
}

}  // namespace VELTRANO
