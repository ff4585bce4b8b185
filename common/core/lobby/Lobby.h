#pragma once

#include "ILobby.h"
#include "LobbyDependency.h"
#include "RoomCatalog.h"
#include "RoomFilter.h"

#include <Dictionary.h>
#include <WidgetBroadcastProvider.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace VELTRANO {

class LobbyAccessDelegate;
struct WebResponse;

/**
 * The room lists of the lobby page: the online and offline catalogs from the web service, sorted and
 * kept for 60 s, each with the list the filter and search text leave; the room tag dictionary; the
 * filter kept in the preferences; every change announced as a widget of panel 20. Driven on the main
 * thread; downloads complete on the web client's worker thread, which replaces a catalog under its lock
 * and sets the atomic statuses. Make it with `std::make_shared`.
 */
class Lobby final : public std::enable_shared_from_this<Lobby>,
                    public ILobby,
                    public WidgetBroadcastProvider {
public:
    /** The time catalogs are stamped with and aged by; tests set it by hand. */
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    enum Widget : std::int64_t {
        tagDictionaryWidget = 1,
        onlineStatusWidget = 2,
        offlineStatusWidget = 3,
        filterEnabledWidget = 4,
        countriesWidget = 5,
        locksWidget = 6,
        tagsWidget = 7,
        queryWidget = 8,
        onlineCatalogWidget = 9,
        offlineCatalogWidget = 10,
        filteredOnlineWidget = 11,
        filteredOfflineWidget = 12,
    };
    /** A catalog older than this many whole seconds is downloaded again. */
    static constexpr std::uint64_t kFreshSeconds = 59;

    Lobby(const std::shared_ptr<LobbyDependency>& dependency,
          const std::shared_ptr<LobbyAccessDelegate>& access, const std::shared_ptr<WidgetManager>& widgets,
          Clock clock = &std::chrono::system_clock::now);
    ~Lobby() override = default;
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;
    Lobby(Lobby&&) = delete;
    Lobby& operator=(Lobby&&) = delete;

    void initialize() override;
    void finalize() override;

    std::string getRoomCatalogJson(RoomStatus status) const override;
    std::string getFilteredRoomCatalogJson(RoomStatus status) const override;
    std::int32_t getRoomCatalogStatus(RoomStatus status) const override;
    std::shared_ptr<RoomProperty> getProperty(const std::string& room_id) const override;
    std::vector<std::string> getAvailableTags() const override;
    std::string getTagDictionary() const override;
    bool isEnabledFilter() const override;
    std::set<Country> getPreferredCountries() const override;
    std::set<LockStatus> getPreferredLocks() const override;
    std::set<std::string> getPreferredTags() const override;
    std::string getPreferredCountriesJsonString() const override;
    std::string getPreferredLocksJsonString() const override;
    std::string getPreferredTagsJsonString() const override;
    std::string getQuery() const override;
    std::string getLink(const std::string& room_id) const override;

    void setEnabledFilter(bool enabled) override;
    void setPreferredCountries(const std::vector<std::string>& keys) override;
    void setPreferredCountries(const std::string& json) override;
    void setPreferredLocks(const std::vector<std::string>& keys) override;
    void setPreferredLocks(const std::string& json) override;
    void setPreferredTags(const std::vector<std::string>& keys) override;
    void setPreferredTags(const std::string& json) override;
    void setQuery(const std::string& query) override;
    void fetchRoomCatalog(RoomStatus status, bool force) override;
    bool downloadTagDictionary() override;
    void logRoomLinkCopy(const std::string& room_id, const std::string& share_target) override;

private:
    /** One catalog with the list its filter leaves, its lock, its status and its widgets. */
    struct Shelf {
        mutable std::mutex lock;
        std::unique_ptr<RoomCatalog> catalog;
        std::unique_ptr<RoomCatalog> filtered;
        std::atomic<std::int32_t> status{0};
        Widget statusWidget;
        Widget catalogWidget;
        Widget filteredWidget;
        bool dropsEmptyRooms;
    };

    Shelf* shelfOf(RoomStatus status);
    const Shelf* shelfOf(RoomStatus status) const;
    void download(RoomStatus status);
    /** A finished download on the worker thread: true when the body became the catalog. */
    bool complete(RoomStatus status, const WebResponse& response);
    void applyFilter(RoomStatus status);
    void applyFilterToBoth();
    void setStatus(Shelf& shelf, std::int32_t status);
    /** Stores `value` into the filter member when it differs; then announces and (when asked) re-filters. */
    template <typename Value>
    void changeFilter(Value RoomFilter::*member, Value value, Widget widget, bool only_when_enabled);
    std::shared_ptr<const Dictionary> tagDictionary() const;

    std::weak_ptr<LobbyDependency> m_dependency;
    std::weak_ptr<LobbyAccessDelegate> m_access;
    Clock m_clock;

    RoomFilter m_filter;
    mutable std::mutex m_filter_lock;
    Shelf m_online;
    Shelf m_offline;
    // A download decodes into a fresh dictionary that replaces this one whole: readers hold theirs.
    std::shared_ptr<const Dictionary> m_tags;
    mutable std::mutex m_tags_lock;
};

}  // namespace VELTRANO
