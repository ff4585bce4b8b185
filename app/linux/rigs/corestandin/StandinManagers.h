/*
 * Turns calls on the core's manager interfaces into journal lines and answers them with fixed
 * values. Each class owns a `JournalWriter` whose name prefixes its entries, which keeps the
 * managers apart in the shared sequence. One template serves the interfaces that need only a start
 * and an end, while the others have classes of their own. Apart from the history text no data is
 * kept between calls, so a setter does not change what a getter returns.
 */
#pragma once

// Recording stand-ins for the core's managers whose owners are not built yet: each records what the
// core asked of it, with its construction's configuration, in the one journal. Main thread.

#include "StandinJournal.h"

#include <AdsProvider.h>
#include <IChatController.h>
#include <ICommunity.h>
#include <ILobby.h>
#include <NewsProvider.h>
#include <IRoomEditor.h>
#include <IRoomEntryHistoryHolder.h>

#include <memory>
#include <string>
#include <utility>

namespace VELTRANO::CoreStandin {

/** A manager the core only builds and ends, both recorded under `name`. */
template <class Interface>
class StandinBuiltManager final : public Interface {
public:
    // The name is the caller's choice and becomes the entry prefix: "RoomEditor" gives
    // "RoomEditor.initialize". An interface with further pure virtual methods would leave this
    // template abstract, and so needs its own class.
    StandinBuiltManager(std::shared_ptr<StandinJournal> journal, std::string name)
        : m_journal(std::move(journal), std::move(name)) {}
    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }

private:
    JournalWriter m_journal;
};

using StandinRoomEditor = StandinBuiltManager<IRoomEditor>;
using StandinCommunity = StandinBuiltManager<ICommunity>;

/** The room chat, built and ended, its lines and discards recorded by room id. */
class StandinChatController final : public IChatController {
public:
    StandinChatController(std::shared_ptr<StandinJournal> journal, std::string name)
        : m_journal(std::move(journal), std::move(name)) {}
    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }
    // Only the room id reaches the journal. Two messages with different texts to one room
    // therefore leave identical entries, and a test can count them but not tell them apart.
    void sendChatMessage(const std::string& room_id, const std::string& /*user_id*/,
                         const std::string& /*nickname*/, const std::string& /*text*/,
                         bool /*forwarding*/) override {
        m_journal.record("sendChatMessage " + room_id);
    }
    void discardQueuedChatMessages() override { m_journal.record("discardQueuedChatMessages"); }

private:
    JournalWriter m_journal;
};

/** A lobby without catalogs: it records its build, end and tag downloads and answers empty. */
class StandinLobby final : public ILobby {
public:
    explicit StandinLobby(std::shared_ptr<StandinJournal> journal) : m_journal(std::move(journal), "Lobby") {}
    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }
    // Reports success, yet the tag getters below stay empty afterwards.
    bool downloadTagDictionary() override {
        m_journal.record("downloadTagDictionary");
        return true;
    }

    // The getters from here on give the same answer whatever was set or fetched, and leave no
    // journal entry.
    std::string getRoomCatalogJson(RoomStatus) const override { return {}; }
    std::string getFilteredRoomCatalogJson(RoomStatus) const override { return {}; }
    std::int32_t getRoomCatalogStatus(RoomStatus) const override { return 0; }
    // Null for every room id, so a caller has to handle an unknown room.
    std::shared_ptr<RoomProperty> getProperty(const std::string&) const override { return nullptr; }
    std::vector<std::string> getAvailableTags() const override { return {}; }
    std::string getTagDictionary() const override { return {}; }
    bool isEnabledFilter() const override { return false; }
    std::set<Country> getPreferredCountries() const override { return {}; }
    std::set<LockStatus> getPreferredLocks() const override { return {}; }
    std::set<std::string> getPreferredTags() const override { return {}; }
    std::string getPreferredCountriesJsonString() const override { return {}; }
    std::string getPreferredLocksJsonString() const override { return {}; }
    std::string getPreferredTagsJsonString() const override { return {}; }
    std::string getQuery() const override { return {}; }
    std::string getLink(const std::string&) const override { return {}; }
    // The setters drop their values: after `setEnabledFilter(true)`, `isEnabledFilter` still
    // returns false. They are not journaled either.
    void setEnabledFilter(bool) override {}
    void setPreferredCountries(const std::vector<std::string>&) override {}
    void setPreferredCountries(const std::string&) override {}
    void setPreferredLocks(const std::vector<std::string>&) override {}
    void setPreferredLocks(const std::string&) override {}
    void setPreferredTags(const std::vector<std::string>&) override {}
    void setPreferredTags(const std::string&) override {}
    void setQuery(const std::string&) override {}
    // Unlike `downloadTagDictionary`, a catalog fetch leaves no trace in the journal.
    void fetchRoomCatalog(RoomStatus, bool) override {}
    void logRoomLinkCopy(const std::string&, const std::string&) override {}

private:
    JournalWriter m_journal;
};

/** Keeps the history text it was given; records its configuration, each load and each read. */
class StandinRoomEntryHistory final : public IRoomEntryHistoryHolder {
public:
    StandinRoomEntryHistory(std::shared_ptr<StandinJournal> journal, const RoomEntryHistoryConfig& config);
    void load(const std::string& json) override;
    std::string getHistoryJson(bool pretty) const override;

private:
    JournalWriter m_journal;
    // A read before the first `load` gives an empty JSON array, which still parses, rather than an
    // empty text.
    std::string m_json = "[]";
};

// Answers as a provider that never has news. The configured cache time appears only in the "made"
// entry: nothing is cached, and every `fetchNews` call is journaled, forced or not.
class StandinNewsProvider final : public INewsProvider {
public:
    StandinNewsProvider(std::shared_ptr<StandinJournal> journal, const NewsProvider::Config& config);
    std::string getNewsJsonString() const override { return {}; }
    LoadingStatus getNewsStatus() const override { return LoadingStatus::idle; }
    bool fetchNews(bool force) override;

private:
    JournalWriter m_journal;
};

class StandinAdsProvider final : public IAdsProvider {
public:
    StandinAdsProvider(std::shared_ptr<StandinJournal> journal, const AdsProvider::Config& config);
    std::string getAdsJsonString() const override { return {}; }
    LoadingStatus getAdsStatus() const override { return LoadingStatus::idle; }
    bool fetchAds(bool force) override;

private:
    JournalWriter m_journal;
};

}  // namespace VELTRANO::CoreStandin
