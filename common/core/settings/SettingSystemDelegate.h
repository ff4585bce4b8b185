#pragma once

#include <string>

namespace VELTRANO {

/** The owner of a settings store, called back once after every successful load. */
class SettingSystemDelegate {
public:
    virtual ~SettingSystemDelegate() = default;

    /**
     * Repairs or completes the loaded (pending) values before they are committed. Runs on the loading
     * thread with the store's lock held: it may call the store again, but must not wait for another
     * thread that uses the same store.
     */
    virtual void sanitize() = 0;

protected:
    SettingSystemDelegate() = default;
    SettingSystemDelegate(const SettingSystemDelegate&) = default;
    SettingSystemDelegate& operator=(const SettingSystemDelegate&) = default;
    SettingSystemDelegate(SettingSystemDelegate&&) = default;
    SettingSystemDelegate& operator=(SettingSystemDelegate&&) = default;
};

/**
 * The whole-file encryption of encrypted stores, keyed by a label (the store's file name). Installed
 * once per process with `SettingSystem::setEncryption`; until one is installed, encrypted stores neither
 * load nor save, so nothing meant to be encrypted ever reaches the disk in clear. Any thread.
 */
class SettingEncryption {
public:
    virtual ~SettingEncryption() = default;

    /** The encrypted form of `text`; empty when it cannot be encrypted. */
    virtual std::string encrypt(const std::string& label, const std::string& text) const = 0;
    /** The clear text; empty when `text` does not decrypt under `label`. */
    virtual std::string decrypt(const std::string& label, const std::string& text) const = 0;

protected:
    SettingEncryption() = default;
    SettingEncryption(const SettingEncryption&) = default;
    SettingEncryption& operator=(const SettingEncryption&) = default;
    SettingEncryption(SettingEncryption&&) = default;
    SettingEncryption& operator=(SettingEncryption&&) = default;
};

}  // namespace VELTRANO
