/*
 * Supplies the machine's id, the clocks and sleeping for Linux. The id comes from the first source
 * that yields 16 bytes: the root file system's UUID, then the machine id files, then the caller's
 * default. Clock functions and id sources can be replaced at run time; both settings sit behind
 * one mutex and are copied out before use, so neither injected functions nor file access run under
 * the lock.
 */
#include <QLMachDep.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <time.h>

namespace {

// A function-local static is built on first use, so this works even when called while other static
// objects are still being constructed.
std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

QLMachDep::Clocks& clocks() {
    static QLMachDep::Clocks value;
    return value;
}

QLMachDep::IdSources& idSources() {
    static QLMachDep::IdSources value;
    return value;
}

// Whole microseconds, the rest cut off: 2 s and 345678901 ns give 2345678.
std::int64_t readClockUsec(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::int64_t monotonicMsec() {
    // The function is copied under the lock and called after it is released, so an injected clock
    // may itself call SetClocks without deadlock. An empty function means the system clock.
    std::function<std::int64_t()> injected;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        injected = clocks().monotonic_msec;
    }
    return injected ? injected() : readClockUsec(CLOCK_MONOTONIC) / 1000;
}

std::int64_t unixTimeUsec() {
    std::function<std::int64_t()> injected;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        injected = clocks().unix_time_usec;
    }
    return injected ? injected() : readClockUsec(CLOCK_REALTIME);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 32 hexadecimal digits, with hyphens allowed only at the canonical UUID places when `with_hyphens`.
std::optional<std::string> bytesFromHex(const std::string& text, bool with_hyphens) {
    // Indices into the 36-character text, hyphens included: 8-4-4-4-12 digits put them at 8, 13,
    // 18 and 23.
    static constexpr std::size_t kHyphens[] = {8, 13, 18, 23};
    const std::size_t expected = with_hyphens ? 36 : 32;
    if (text.size() != expected) {
        return std::nullopt;
    }
    std::string bytes;
    // Holds the first digit of a pair, or -1 between pairs. For "4f" it becomes 4, then (4 << 4) |
    // 15 gives the byte 79.
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (with_hyphens && std::find(std::begin(kHyphens), std::end(kHyphens), i) != std::end(kHyphens)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>((high << 4) | digit));
            high = -1;
        }
    }
    return bytes;
}

// The UUID of the file system holding `root_path`: the link in `by_uuid_dir` whose block device is the
// one that file system lives on. Names that are not 16-byte UUIDs (FAT serial numbers) do not count.
std::optional<std::string> rootFileSystemUuid(const std::string& by_uuid_dir, const std::string& root_path) {
    struct stat root {};
    if (stat(root_path.c_str(), &root) != 0) {
        return std::nullopt;
    }
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(by_uuid_dir, error)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory that cannot be opened yields an end iterator, so the loop above is skipped and
    // the failure shows up here.
    if (error) {
        return std::nullopt;
    }
    // The listing order is the file system's; sorted, the choice is stable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat device {};
        const std::string link = by_uuid_dir + "/" + name;
        // stat follows the link to the device node. Its st_rdev is the device the node stands for,
        // while root.st_dev is the device that holds the root path; the two match for the root
        // file system's own entry.
        if (stat(link.c_str(), &device) != 0 || !S_ISBLK(device.st_mode) || device.st_rdev != root.st_dev) {
            continue;
        }
        if (auto bytes = bytesFromHex(name, true)) {
            return bytes;
        }
    }
    return std::nullopt;
}

// Only the first line of each file is read. A file that is absent, empty or malformed passes the
// turn to the next one.
std::optional<std::string> machineId(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line)) {
            if (auto bytes = bytesFromHex(line, false)) {
                return bytes;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

bool QLMachDep::Initialize() {
    return true;
}

void QLMachDep::Finalize() {}

// A UUID or machine id is returned as 16 raw bytes, which may include zero bytes, so the result
// must not be handled as a C string. `default_id` is returned unchanged, whatever its length.
// `served` may be null.
std::string QLMachDep::GenerateUniqueId(const std::string& default_id, IdSource* served) {
    IdSources sources;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        sources = idSources();
    }
    IdSource ignored = IdSource::defaultId;
    IdSource& source = served != nullptr ? *served : ignored;
    if (auto uuid = rootFileSystemUuid(sources.disk_by_uuid_dir, sources.root_path)) {
        source = IdSource::rootFileSystem;
        return *uuid;
    }
    if (auto id = machineId(sources.machine_id_files)) {
        source = IdSource::machineId;
        return *id;
    }
    source = IdSource::defaultId;
    return default_id;
}

void QLMachDep::LocalTime(std::tm& out) {
    const time_t seconds = static_cast<time_t>(unixTimeUsec() / 1000000);
    std::tm converted{};
    // `out` keeps its old value when the conversion fails.
    if (localtime_r(&seconds, &converted) != nullptr) {
        out = converted;
    }
}

std::uint32_t QLMachDep::SystemTimeMsec() {
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two readings still gives
    // the right interval across one wrap.
    return static_cast<std::uint32_t>(monotonicMsec());
}

std::int64_t QLMachDep::UnixTimeMsec() {
    return unixTimeUsec() / 1000;
}

void QLMachDep::SleepMsec(std::int32_t msec) {
    if (msec <= 0) {
        return;
    }
    timespec deadline{};
    // Reads the system clock directly, so injected clocks do not affect sleeping.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += msec / 1000;
    deadline.tv_nsec += static_cast<long>(msec % 1000) * 1000000L;
    // Keeps tv_nsec below one second, as clock_nanosleep requires. Sleeping 1500 ms from 10 s +
    // 700000000 ns first gives 11 s + 1200000000 ns, then 12 s + 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // An absolute deadline: a signal wakes the sleep, and it goes back to sleep for the rest.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void QLMachDep::SetClocks(Clocks value) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    clocks() = std::move(value);
}

void QLMachDep::SetIdSources(IdSources sources) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    idSources() = std::move(sources);
}
