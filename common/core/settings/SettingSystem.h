#pragma once

#include "SettingSystemDelegate.h"
#include "SettingValue.h"
#include "Settings.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * One persistent key/value store: one JSON file with committed ("current") values, which are what the
 * file holds, and nominated ("pending") values, which the owner edits and reads back. `nominate` edits,
 * `commit` makes the pending values current, `rollback` undoes, `save` writes the committed values,
 * `load` reads the file and calls the delegate's `sanitize` before committing.
 *
 * File format: {"store": [{"key": k, "value": {"index": 0..8, "data": ...}}, ...]} with 4-space
 * indentation and a final line feed; the index is the `SettingValue` alternative.
 *
 * Thread safety: every public operation takes one recursive lock for its whole duration (held during the
 * delegate's `sanitize`, so the delegate may call back). Any thread. Nothing throws.
 */
class SettingSystem final {
public:
    /**
     * An empty store bound to `path`; the file is not touched. The delegate is held weakly and may be
     * empty. An `encrypted` store passes its whole file text through the installed `SettingEncryption`.
     */
    SettingSystem(std::string path, std::weak_ptr<SettingSystemDelegate> delegate, bool encrypted);
    ~SettingSystem() = default;
    SettingSystem(const SettingSystem&) = delete;
    SettingSystem& operator=(const SettingSystem&) = delete;
    SettingSystem(SettingSystem&&) = delete;
    SettingSystem& operator=(SettingSystem&&) = delete;

    /** Installs the process's whole-file encryption (null removes it). Any thread. */
    static void setEncryption(std::shared_ptr<const SettingEncryption> encryption);

    const std::string& path() const { return m_path; }
    bool isEncrypted() const { return m_encrypted; }

    /** Sets the pending value (empty key ignored, none erases). */
    void nominate(const std::string& key, const SettingValue& value);
    /** The pending value; none when missing. */
    SettingValue nominatedValue(const std::string& key) const;
    /** The committed value; none when missing. */
    SettingValue currentValue(const std::string& key) const;
    /** Whether the key's committed and pending values differ (missing from both: not dirty). */
    bool isDirty(const std::string& key) const;
    /** Whether the two maps differ. */
    bool isDirty() const;
    /** Committed := pending. */
    void commit();
    /** Pending := committed. */
    void rollback();
    /** The key's pending value := its committed one (erased when not committed). */
    void discard(const std::string& key);
    /** Empties the pending map only; a following `commit` empties the committed one. */
    void clear();
    std::vector<std::string> currentKeys() const;
    std::vector<std::string> nominatedKeys() const;

    /**
     * Reads the file into the pending map, sanitizes and commits. False, with both maps unchanged, when
     * the file cannot be read, does not decrypt or is not a JSON object or array; false with the pending
     * map reset to the committed one when the "store" is malformed.
     */
    bool load();
    /**
     * Writes the committed values, creating missing parent folders. The text goes to a temporary file
     * in the same folder that then replaces the old one, so a failed write never leaves a cut file.
     * False when the folder cannot be made (also for a bare file name), the store is encrypted without
     * encryption installed, or writing fails; the old file stays then.
     */
    bool save();
    /** Calls the delegate's `sanitize` when the delegate still exists. */
    void sanitize();
    /** The label of the file's encryption: the file name part of the path. */
    std::string encryptionKey() const;

    /** The settings file text of `values` (without the final line feed); empty on failure. */
    static std::string serialize(const Settings& values);
    /** Outcome of reading a settings text. */
    enum class ParseResult { ok, notJson, badStore };
    /** Reads a settings text into `values` (emptied first). */
    static ParseResult parse(const std::string& text, Settings& values);

private:
    const std::string m_path;
    const bool m_encrypted;
    Settings m_current;
    Settings m_nominated;
    std::weak_ptr<SettingSystemDelegate> m_delegate;
    mutable std::recursive_mutex m_lock;
};

}  // namespace VELTRANO
