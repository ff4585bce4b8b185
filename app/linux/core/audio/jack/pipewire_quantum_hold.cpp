/*
 * Forces a PipeWire graph's quantum for one process and gives the earlier value back, coordinating
 * with other processes through one small record file each. Hold and release follow the same
 * course: find the folder, take the lock, open a session, drop the records of dead processes, then
 * compare or change the setting. The record keeps the value from before the first holder, and
 * later holders copy it from a live record instead of asking the server. On the way out the
 * setting is changed only while it still equals what the holder set. Recovery runs that same
 * clean-up without holding anything itself.
 */
#include "pipewire_quantum_hold.h"

#include <platform_pipewire.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

namespace VELTRANO::Jack {

namespace {

// Bounds a record's first line so that it fits readRecord's buffer: 2 characters of flag and
// space, up to 64 of value, a newline, at most 7 digits and a newline make 75 of the 255 bytes
// read.
constexpr size_t kMaxValueBytes = 64;

/** One process's record: the value before the first of us, and the period it holds. */
struct Record {
    int64_t pid = 0;
    bool was_set = false;
    std::string previous;
    uint32_t frames = 0;
    std::string path;
};

int64_t ownPid(const PipeWireQuantumOptions& options) {
    return options.pid != 0 ? options.pid : static_cast<int64_t>(getpid());
}

// Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
// belongs to another user. The pid > 0 test comes first because kill takes 0 and negative numbers
// as process groups.
bool isAlive(int64_t pid) {
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

/** The remote's name as a file-name part: letters, digits, '.', '_' and '-' only. */
std::string remoteTag(const std::string& remote) {
    std::string tag = remote.empty() ? "default" : remote;
    for (char& c : tag) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        // Replacing '/' matters most, since the tag becomes part of a path: "my remote/1" turns
        // into "my_remote_1".
        if (!keep) {
            c = '_';
        }
    }
    return tag;
}

/** The records' folder, made (mode 0700) when missing; empty when it cannot be made or is not a folder
 *  of ours (a link or someone else's folder in /tmp is never used). */
std::string recordFolder(const PipeWireQuantumOptions& options) {
    std::string folder = options.record_folder;
    if (folder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        folder = runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/veltrano"
                                                         : "/tmp/veltrano-" + std::to_string(getuid());
    }
    // EEXIST is let through because the folder normally stays from an earlier session; the check
    // below then decides whether it may be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat info {};
    // lstat does not follow links, so a link to a directory fails S_ISDIR here, where stat would
    // have accepted it.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        return {};
    }
    return folder;
}

/** An exclusive lock over every process's records of one server, held while the object lives. */
class FolderLock final {
public:
    explicit FolderLock(const std::string& path) {
        // The lock file stays in place after use; only the flock on it matters. O_CLOEXEC keeps a
        // started program from inheriting the descriptor, which would hold the lock on after our
        // close.
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Blocks until the process that has the lock is done. On failure m_fd goes back to -1, so
        // isLocked() covers both a failed open and a failed lock.
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            close(m_fd);  // releases the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

std::string recordPrefix(const PipeWireQuantumOptions& options) {
    return "pwq-" + remoteTag(options.remote_name) + "-";
}

std::string recordPath(const std::string& folder, const PipeWireQuantumOptions& options, int64_t pid) {
    return folder + "/" + recordPrefix(options) + std::to_string(pid);
}

/** "was_set previous\nframes\n"; false for anything else (a record we cannot read is left alone). */
bool readRecord(const std::string& path, Record* record) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char text[256] = {};
    const ssize_t got = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (got <= 0) {
        return false;
    }
    std::istringstream in(std::string(text, static_cast<size_t>(got)));
    std::string first;
    std::string second;
    // A setting that was absent is stored as "0 " with nothing after the space, so two characters
    // are the shortest valid first line.
    if (!std::getline(in, first) || !std::getline(in, second) || first.size() < 2 ||
        (first[0] != '0' && first[0] != '1') || first[1] != ' ') {
        return false;
    }
    char* end = nullptr;
    const unsigned long frames = std::strtoul(second.c_str(), &end, 10);
    // Rejects an empty number, trailing characters ("256x") and anything outside 1 to 1048576. A
    // negative number wraps to a huge one in strtoul and fails the upper bound.
    if (end == second.c_str() || *end != '\0' || frames == 0 || frames > 1u << 20) {
        return false;
    }
    record->was_set = first[0] == '1';
    record->previous = first.substr(2);
    record->frames = static_cast<uint32_t>(frames);
    record->path = path;
    return true;
}

/** Writes the record whole or not at all (a temporary file renamed over it). */
bool writeRecord(const std::string& path, const Record& record) {
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string text = std::string(record.was_set ? "1 " : "0 ") + record.previous + "\n" +
                             std::to_string(record.frames) + "\n";
    const bool is_written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The result of close counts too, since some file systems report a failed write only there.
    const bool is_closed = close(fd) == 0;
    // The rename swaps the file in one step, so a reader without the lock, such as the first pass
    // of recoverAbandoned, sees the old record or the new one but no half of either.
    if (!is_written || !is_closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<Record> readRecords(const std::string& folder, const PipeWireQuantumOptions& options) {
    std::vector<Record> records;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return records;
    }
    const std::string prefix = recordPrefix(options);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Keeps names that start with the prefix and have something after it.
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        // Skips the lock file and ".new" leftovers, whose endings are not all digits. Up to 18
        // digits fit an int64_t, so strtoll below cannot overflow.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 18) {
            continue;
        }
        Record record;
        if (readRecord(folder + "/" + name, &record)) {
            record.pid = std::strtoll(digits.c_str(), nullptr, 10);
            records.push_back(record);
        }
    }
    closedir(dir);
    // readdir gives no fixed order; sorting by pid makes front() and the first match in dropDead
    // the same on each run.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.pid < b.pid; });
    return records;
}

/** The settings entry now; false when it cannot be read. */
bool currentValue(PLATFORM_PIPEWIRE_SESSION* session, std::string* value, bool* is_set) {
    return platform_pipewire_GetSetting(session, PipeWireQuantumHold::kForceQuantumKey, value, is_set) ==
           PLATFORM_PIPEWIRE_OK;
}

/** Removes the records of dead processes; when no other process holds the quantum and it still is what a
 *  dead one set, gives back that one's previous value. The live records other than `own_pid`'s remain in
 *  *records. */
uint32_t dropDead(PLATFORM_PIPEWIRE_SESSION* session, std::vector<Record>* records, int64_t own_pid) {
    // The caller must hold the folder lock, or another process could add or remove records between
    // the decision here and the unlink.
    std::vector<Record> live;
    std::vector<Record> dead;
    for (const Record& record : *records) {
        // The caller's own record is neither live nor dead here: it is not removed, and it does
        // not count as another holder.
        if (record.pid == own_pid) {
            continue;
        }
        (isAlive(record.pid) ? live : dead).push_back(record);
    }
    std::string value;
    bool is_set = false;
    // With a live holder left the setting stays untouched, because that holder's record carries
    // the earlier value and will give it back. The server is read only when there is something to
    // restore.
    if (!dead.empty() && live.empty() && currentValue(session, &value, &is_set) && is_set) {
        for (const Record& record : dead) {
            // Example: a dead process left "0 " and 256. If the setting reads "256" it goes back
            // to unset; if it reads "512" someone else changed it and it stays.
            if (value == std::to_string(record.frames)) {
                platform_pipewire_SetSetting(session, PipeWireQuantumHold::kForceQuantumKey,
                                             record.was_set ? record.previous.c_str() : nullptr);
                break;
            }
        }
    }
    // Records go only after the restore, so a crash in between leaves them for the next clean-up.
    for (const Record& record : dead) {
        unlink(record.path.c_str());
    }
    *records = live;
    // Counts the records dropped, whether or not a value was given back.
    return static_cast<uint32_t>(dead.size());
}

}  // namespace

PipeWireQuantumHold::PipeWireQuantumHold(PipeWireQuantumOptions options) : m_options(std::move(options)) {}

PipeWireQuantumHold::~PipeWireQuantumHold() {
    // When this is false the record stays on disk and counts as live until its process ends.
    if (m_options.release_on_destruction) {
        release();
    }
}

bool PipeWireQuantumHold::hold(uint32_t frames, std::string* error) {
    auto failWith = [error](const std::string& text) {
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    // An earlier hold of this object must go first; otherwise its own forced value would be read
    // below and saved as the one to give back.
    release();
    if (frames == 0) {
        return failWith("no period to hold");
    }
    const std::string folder = recordFolder(m_options);
    if (folder.empty()) {
        return failWith("no private folder for the quantum's records");
    }
    // Held until the function returns, so reading the records, writing ours and changing the
    // setting form one step for the other processes.
    FolderLock lock(folder + "/" + recordPrefix(m_options) + "lock");
    if (!lock.isLocked()) {
        return failWith("the quantum's records cannot be locked");
    }
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    const uint32_t opened =
        platform_pipewire_Open(m_options.remote_name.c_str(), m_options.timeout_ms, &session);
    if (opened != PLATFORM_PIPEWIRE_OK) {
        return failWith(std::string("PipeWire did not answer (") + platform_pipewire_ErrorName(opened) + ")");
    }
    const int64_t pid = ownPid(m_options);
    std::vector<Record> others = readRecords(folder, m_options);
    dropDead(session, &others, pid);
    Record own;
    own.pid = pid;
    own.frames = frames;
    if (!others.empty()) {
        // The server would now report another holder's period. If A saved "unset" and forced 256,
        // B forcing 128 copies "unset" from A, and whichever ends last restores that.
        own.was_set = others.front().was_set;  // the value from before the first of us
        own.previous = others.front().previous;
    } else if (!currentValue(session, &own.previous, &own.was_set)) {
        platform_pipewire_Close(session);
        return failWith("PipeWire has no \"settings\" metadata to force the quantum in");
    }
    // A newline would break the record's two-line layout, so such a value is refused before
    // anything is changed.
    if (own.previous.size() > kMaxValueBytes || own.previous.find('\n') != std::string::npos) {
        platform_pipewire_Close(session);
        return failWith("PipeWire's forced quantum holds a value that cannot be kept to give back");
    }
    const std::string path = recordPath(folder, m_options, pid);
    // The record comes first: a crash right after the change still leaves what to give back.
    if (!writeRecord(path, own)) {
        platform_pipewire_Close(session);
        return failWith("the quantum's record cannot be written");
    }
    const uint32_t set =
        platform_pipewire_SetSetting(session, kForceQuantumKey, std::to_string(frames).c_str());
    platform_pipewire_Close(session);
    if (set != PLATFORM_PIPEWIRE_OK) {
        // Nothing was forced, so the record must not remain and pass for a holder.
        unlink(path.c_str());
        return failWith(std::string("PipeWire refused the forced quantum (") +
                        platform_pipewire_ErrorName(set) + ")");
    }
    // Set only on full success; after any failure isHeld() is false and release() does nothing.
    m_frames = frames;
    return true;
}

void PipeWireQuantumHold::release() {
    if (m_frames == 0) {
        return;
    }
    const uint32_t frames = m_frames;
    // Cleared before anything can fail, so each return below leaves the object not held; the local
    // copy serves the comparison.
    m_frames = 0;
    const std::string folder = recordFolder(m_options);
    if (folder.empty()) {
        return;
    }
    FolderLock lock(folder + "/" + recordPrefix(m_options) + "lock");
    const int64_t pid = ownPid(m_options);
    const std::string path = recordPath(folder, m_options, pid);
    Record own;
    // Read before the clean-up and needed only when no other holder is left.
    const bool has_record = readRecord(path, &own);
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (platform_pipewire_Open(m_options.remote_name.c_str(), m_options.timeout_ms, &session) ==
        PLATFORM_PIPEWIRE_OK) {
        std::vector<Record> others = readRecords(folder, m_options);
        dropDead(session, &others, pid);
        std::string value;
        bool is_set = false;
        // With A at 256 and then B at 128, A ending first finds "128" and changes nothing; B
        // ending first finds its own "128" and hands over to A's 256.
        if (currentValue(session, &value, &is_set) && is_set && value == std::to_string(frames)) {
            if (!others.empty()) {
                // Another of our sessions still runs: the smallest period one of them asked for holds.
                uint32_t smallest = others.front().frames;
                for (const Record& other : others) {
                    smallest = std::min(smallest, other.frames);
                }
                platform_pipewire_SetSetting(session, kForceQuantumKey, std::to_string(smallest).c_str());
            } else if (has_record) {
                // Null stands for an entry that was not set before the first holder.
                platform_pipewire_SetSetting(session, kForceQuantumKey,
                                             own.was_set ? own.previous.c_str() : nullptr);
            }
        }
        platform_pipewire_Close(session);
    }
    unlink(path.c_str());
}

uint32_t PipeWireQuantumHold::recoverAbandoned(const PipeWireQuantumOptions& options) {
    const std::string folder = recordFolder(options);
    if (folder.empty()) {
        return 0;
    }
    std::vector<Record> records = readRecords(folder, options);
    const int64_t pid = ownPid(options);
    // This pass runs without the lock and only decides whether locking and connecting are worth
    // it.
    if (std::none_of(records.begin(), records.end(),
                     [pid](const Record& record) { return record.pid != pid && !isAlive(record.pid); })) {
        return 0;  // nothing abandoned: the server is not asked
    }
    FolderLock lock(folder + "/" + recordPrefix(options) + "lock");
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (!lock.isLocked() || platform_pipewire_Open(options.remote_name.c_str(), options.timeout_ms,
                                                   &session) != PLATFORM_PIPEWIRE_OK) {
        return 0;
    }
    // Read again under the lock, since another process may have cleaned up or started a hold after
    // the first pass.
    records = readRecords(folder, options);
    const uint32_t removed = dropDead(session, &records, pid);
    platform_pipewire_Close(session);
    return removed;
}

}  // namespace VELTRANO::Jack
