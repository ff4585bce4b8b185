/*
 * Serves the own profile, avatar, part parameter and user id from memory, so callers get what was
 * last stored without a download. Values enter through `set` and `setUserId`, and the getters
 * return copies, with one mutex guarding both directions. The lifecycle and download calls take a
 * separate path: they write their name to the journal and leave the stored values as they are.
 */
#pragma once

#include "StandinJournal.h"

#include <IProfileManager.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace VELTRANO::CoreStandin {

/**
 * The profile manager: the own profile as the test or program sets it (empty at first); the manager's
 * operations are only recorded in the journal, if given. Any thread.
 */
class StandinProfile final : public IProfileManager {
public:
    explicit StandinProfile(std::shared_ptr<StandinJournal> journal = nullptr)
        : m_journal(std::move(journal), "ProfileManager") {}

    // Neither this nor `finalize` clears the stored values, so a profile set before initialization
    // stays readable after finalization.
    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }
    // Like the other downloads, this reports success at once with no data fetched, so true says
    // nothing about what the getters will return.
    bool downloadAvatarCatalog() override {
        m_journal.record("downloadAvatarCatalog");
        return true;
    }
    bool downloadSpecialAvatarCatalog() override {
        m_journal.record("downloadSpecialAvatarCatalog");
        return true;
    }
    bool downloadGenreDictionary() override {
        m_journal.record("downloadGenreDictionary");
        return true;
    }
    bool downloadProductDictionary() override {
        m_journal.record("downloadProductDictionary");
        return true;
    }
    bool downloadPartDictionary() override {
        m_journal.record("downloadPartDictionary");
        return true;
    }
    bool downloadProfile() override {
        m_journal.record("downloadProfile");
        return true;
    }
    bool downloadPart() override {
        m_journal.record("downloadPart");
        return true;
    }
    bool downloadActivities() override {
        m_journal.record("downloadActivities");
        return true;
    }

    Profile getProfile() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_profile;
    }
    std::optional<Avatar> getAvatar() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_avatar;
    }
    std::optional<PartParameter> getPartParameter() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_part;
    }

    std::string getUserId() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_user_id;
    }
    // The user id is stored apart from the profile: `set` does not change it, and this call does
    // not touch `m_profile`.
    void setUserId(const std::string& user_id) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_user_id = user_id;
    }
    // Replaces all three values under one lock, so a getter never sees a half-written one. Two
    // getters called in a row can still fall on either side of a `set`. Passing nullopt clears the
    // avatar or the part.
    void set(Profile profile, std::optional<Avatar> avatar, std::optional<PartParameter> part) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_profile = std::move(profile);
        m_avatar = std::move(avatar);
        m_part = std::move(part);
    }

private:
    JournalWriter m_journal;
    mutable std::mutex m_mutex;
    Profile m_profile;
    std::optional<Avatar> m_avatar;
    std::optional<PartParameter> m_part;
    std::string m_user_id;
};

}  // namespace VELTRANO::CoreStandin
