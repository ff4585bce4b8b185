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

    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }
    void downloadAvatarCatalog() override { m_journal.record("downloadAvatarCatalog"); }
    void downloadSpecialAvatarCatalog() override { m_journal.record("downloadSpecialAvatarCatalog"); }
    void downloadGenreDictionary() override { m_journal.record("downloadGenreDictionary"); }
    void downloadProductDictionary() override { m_journal.record("downloadProductDictionary"); }
    void downloadPartDictionary() override { m_journal.record("downloadPartDictionary"); }
    void downloadProfile() override { m_journal.record("downloadProfile"); }
    void downloadPart() override { m_journal.record("downloadPart"); }
    void downloadActivities() override { m_journal.record("downloadActivities"); }

    std::optional<UserProperty> getProfile() const override {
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

    void set(std::optional<UserProperty> profile, std::optional<Avatar> avatar,
             std::optional<PartParameter> part) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_profile = std::move(profile);
        m_avatar = std::move(avatar);
        m_part = std::move(part);
    }

private:
    JournalWriter m_journal;
    mutable std::mutex m_mutex;
    std::optional<UserProperty> m_profile;
    std::optional<Avatar> m_avatar;
    std::optional<PartParameter> m_part;
};

}  // namespace VELTRANO::CoreStandin
