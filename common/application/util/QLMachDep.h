#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

/**
 * The few operating-system services of the engine layer: a machine-unique identifier, the local time,
 * two millisecond clocks and a millisecond sleep. Static operations only; every one may be called from
 * any thread. The clocks and the identifier's sources can be replaced for tests.
 */
class QLMachDep final {
public:
    QLMachDep() = delete;

    /** Clock readings that replace the system's; an empty member keeps the system clock for it. */
    struct Clocks {
        /** Milliseconds of a clock that never steps (CLOCK_MONOTONIC by default). */
        std::function<std::int64_t()> monotonic_msec;
        /** Microseconds since 1970-01-01 00:00 UTC (CLOCK_REALTIME by default). */
        std::function<std::int64_t()> unix_time_usec;
    };

    /** Where the machine identifier comes from, in the order tried. */
    struct IdSources {
        /** Folder of symbolic links named by file-system UUID, each to its block device. */
        std::string disk_by_uuid_dir = "/dev/disk/by-uuid";
        /** A path on the file system whose UUID names the machine. */
        std::string root_path = "/";
        /** Files holding the systemd machine id (32 hexadecimal digits), tried in order. */
        std::vector<std::string> machine_id_files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    };

    /** Returns true; nothing to prepare. */
    static bool Initialize();

    /** Nothing to release. */
    static void Finalize();

    /** The source `GenerateUniqueId` took the identifier from. */
    enum class IdSource { rootFileSystem, machineId, defaultId };

    /**
     * This machine's identifier as 16 raw bytes (any byte values, NUL included): the UUID of the root
     * file system, else the systemd machine id, else `default_id` unchanged; `served`, when given, is
     * set to the source that gave it. Stable for as long as the root file system (or the machine id) is
     * the same: the account's local encryption derives key material from it. Reads the file system;
     * does not block otherwise.
     */
    static std::string GenerateUniqueId(const std::string& default_id, IdSource* served = nullptr);

    /** Fills `out` with the current local time (whole seconds of the wall clock). */
    static void LocalTime(std::tm& out);

    /**
     * Milliseconds of the monotonic clock modulo 2^32. A wrapping counter for differences only (cycle
     * timing, join and leave timing, recording durations): take `later - earlier` in uint32_t. It never
     * steps when the wall clock is set.
     */
    static std::uint32_t SystemTimeMsec();

    /** Wall-clock milliseconds since 1970-01-01 00:00 UTC, for time stamps. */
    static std::int64_t UnixTimeMsec();

    /**
     * Blocks the calling thread for `msec` milliseconds of the monotonic clock; a signal does not cut the
     * sleep short. Returns at once for 0 or a negative value.
     */
    static void SleepMsec(std::int32_t msec);

    /** Replaces the clocks (tests); `Clocks{}` restores the system's. */
    static void SetClocks(Clocks clocks);

    /** Replaces the identifier's sources (tests); `IdSources{}` restores the system's. */
    static void SetIdSources(IdSources sources);
};
