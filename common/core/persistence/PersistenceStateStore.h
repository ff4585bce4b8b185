#pragma once

#include "IPersistenceStateStore.h"

#include <SettingSystem.h>
#include <SettingSystemDelegate.h>

#include <memory>
#include <string>

namespace VELTRANO {

/**
 * Two flags of the application that survive a restart, in the unencrypted settings file "state.json":
 * "shouldEditProfile" and "shouldAlertAccountDeletion". A flag reads true only when its pending value
 * is the boolean true; any other stored kind reads false, since a value of a foreign kind was not
 * written by this store. Unbound (before `initialize`) it answers false and ignores writes.
 * Make it with `std::make_shared`. Main thread.
 */
class PersistenceStateStore final : public std::enable_shared_from_this<PersistenceStateStore>,
                                    public IPersistenceStateStore,
                                    public SettingSystemDelegate {
public:
    struct Key {
        static constexpr const char* shouldEditProfile = "shouldEditProfile";
        static constexpr const char* shouldAlertAccountDeletion = "shouldAlertAccountDeletion";
    };
    /** The file name inside the settings directory. */
    static constexpr const char* kFileName = "state.json";

    PersistenceStateStore() = default;
    ~PersistenceStateStore() override = default;
    PersistenceStateStore(const PersistenceStateStore&) = delete;
    PersistenceStateStore& operator=(const PersistenceStateStore&) = delete;
    PersistenceStateStore(PersistenceStateStore&&) = delete;
    PersistenceStateStore& operator=(PersistenceStateStore&&) = delete;

    /** Binds the store to the file at `path` (replacing an earlier binding); nothing is read yet. */
    void initialize(const std::string& path);
    void finalize() {}

    /** Reads the file; false (flags unchanged) when unbound or the file cannot be read. */
    bool load();
    /** Commits and writes the file (atomically); false when unbound or the write fails. */
    bool save();
    void commit();
    void rollback();
    /** Clears the pending flags and commits. */
    void reset();

    bool defaultShouldEditProfile() const override { return false; }
    bool defaultShouldAlertAccountDeletion() const override { return false; }
    bool shouldEditProfile() const override;
    bool shouldAlertAccountDeletion() const override;
    void setShouldEditProfile(bool flag) override;
    void setShouldAlertAccountDeletion(bool flag) override;

    void sanitize() override {}

private:
    bool flag(const char* key) const;
    void setFlag(const char* key, bool flag);

    std::unique_ptr<SettingSystem> m_settings;
};

}  // namespace VELTRANO
