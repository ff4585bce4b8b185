#pragma once

#include "IRoomEntryStore.h"
#include "SettingSystem.h"
#include "SettingSystemDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The room-entry history of one user: an encrypted settings file ("roomEntry" in the user's folder)
 * holding the whole history as one text under "history". Made unbound; `initialize` binds it to a file,
 * replacing an earlier binding, so a later login moves it to that user's file. Every operation does
 * nothing (reads answer none) while unbound. Make it with `std::make_shared`. Main thread.
 */
class RoomEntryStore final : public std::enable_shared_from_this<RoomEntryStore>,
                             public IRoomEntryStore,
                             public SettingSystemDelegate {
public:
    struct Key {
        static constexpr const char* history = "history";
    };
    /** The file name of the history inside the user's folder. */
    static constexpr const char* kFileName = "roomEntry";

    RoomEntryStore() = default;
    ~RoomEntryStore() override = default;
    RoomEntryStore(const RoomEntryStore&) = delete;
    RoomEntryStore& operator=(const RoomEntryStore&) = delete;
    RoomEntryStore(RoomEntryStore&&) = delete;
    RoomEntryStore& operator=(RoomEntryStore&&) = delete;

    /** Binds the store to the encrypted settings file at `path` (nothing is read yet). */
    void initialize(const std::string& path);
    /** Drops the binding: later writes and saves go nowhere, so no other user's file is touched. */
    void unbind();
    /** The bound file's path; empty while unbound. */
    std::string path() const;

    /** Reads the file; false when unbound or the file cannot be read. */
    bool load();
    /** Commits the pending values and writes the file; false when unbound or the write fails. */
    bool save();
    void commit();
    void rollback();
    /** Clears the pending values and commits. */
    void reset();

    std::optional<std::string> getHistoryJson() const override;
    void setHistoryJson(const std::string& text) override;

    void sanitize() override {}

private:
    std::unique_ptr<SettingSystem> m_settings;
};

}  // namespace VELTRANO
