/*
 * Defines a persistent record of the version that was launched last, split into a read interface,
 * a write interface and one class that implements both. Code that only reads or only writes can
 * depend on just its own side. The class reaches its data through a single owned setting store,
 * and load, save, commit and rollback act on the record as a whole. A static helper records a
 * version in one call, given only a directory.
 */
#pragma once

#include "SettingSystem.h"
#include "SettingSystemDelegate.h"

#include <Version.h>

#include <memory>
#include <string>

namespace VELTRANO {

/** The record's read side. */
class VersionLogDataSource {
public:
    virtual ~VersionLogDataSource() = default;
    virtual Version defaultLastLaunchedVersion() const = 0;
    virtual Version getLastLaunchedVersion() const = 0;

protected:
    // Protected, so that the interface cannot be created or copied on its own, while derived
    // classes still can be.
    VersionLogDataSource() = default;
    VersionLogDataSource(const VersionLogDataSource&) = default;
    VersionLogDataSource& operator=(const VersionLogDataSource&) = default;
    VersionLogDataSource(VersionLogDataSource&&) = default;
    VersionLogDataSource& operator=(VersionLogDataSource&&) = default;
};

/** The record's write side. */
class VersionLogDelegate {
public:
    virtual ~VersionLogDelegate() = default;
    virtual void setLastLaunchedVersion(const Version& version) = 0;

protected:
    VersionLogDelegate() = default;
    VersionLogDelegate(const VersionLogDelegate&) = default;
    VersionLogDelegate& operator=(const VersionLogDelegate&) = default;
    VersionLogDelegate(VersionLogDelegate&&) = default;
    VersionLogDelegate& operator=(VersionLogDelegate&&) = default;
};

class IVersionLog : public VersionLogDataSource, public VersionLogDelegate {
protected:
    IVersionLog() = default;
};

/**
 * "version.json": the version launched last, as the text "major.minor.patch" under
 * "lastLaunchedVersion"; 0.0.0 when absent or not a text. Any thread (the store locks).
 */
class VersionLog final : public IVersionLog,
                         public SettingSystemDelegate,
                         public std::enable_shared_from_this<VersionLog> {
public:
    // This text is the name inside the file: after a change, entries written under the old name
    // would count as absent.
    struct Key {
        static constexpr const char* lastLaunchedVersion = "lastLaunchedVersion";
    };

    VersionLog() = default;
    ~VersionLog() override = default;
    VersionLog(const VersionLog&) = delete;
    VersionLog& operator=(const VersionLog&) = delete;
    VersionLog(VersionLog&&) = delete;
    VersionLog& operator=(VersionLog&&) = delete;

    void initialize(const std::string& path);
    void finalize() {}
    bool load();
    bool save();
    void commit();
    void rollback();
    void reset();
    // Writes back what the getter reads, so an absent or non-text entry becomes an explicit 0.0.0.
    void sanitize() override { setLastLaunchedVersion(getLastLaunchedVersion()); }

    Version defaultLastLaunchedVersion() const override { return Version(); }
    Version getLastLaunchedVersion() const override;
    void setLastLaunchedVersion(const Version& version) override;

    /** Records `version` as launched in `settings_directory` ("version.json"); whether it was written. */
    static bool recordVersion(const std::string& settings_directory, const Version& version);

private:
    // Null after construction; owned by this object alone and destroyed with it.
    std::unique_ptr<SettingSystem> m_store;
};

}  // namespace VELTRANO
