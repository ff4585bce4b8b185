#pragma once

// The launch URI record: what a launch link of the application's URL scheme asks for, in a fixed
// 876-byte layout (the machine's byte order) that plug-ins and the shell hand around unchanged.
//
//   offset   0  u32       kind: 0 none, 1 "joingroup", 2 "leavegroup", 3 "login"
//   offset   4  i32       mode: join mode 0..3 from "mode", -1 when absent
//   offset   8  u32       pid from "pid": 0xFFFFFFFF when a decoded link has none, 0 when nothing decoded
//   offset  12  char[128] groupname    NUL-terminated, at most 127 bytes
//   offset 140  char[64]  nickname     at most 63 bytes
//   offset 204  char[128] password     at most 127 bytes
//   offset 332  char[256] appendage    at most 255 bytes
//   offset 588  char[128] xid          at most 127 bytes
//   offset 716  char[128] key          at most 127 bytes
//   offset 844  char[32]  code         at most 31 bytes
//
// A launch link is "veltrano2:" (any letter case, optional) followed by Base64 of a text such as
// "joingroup?mode=2&groupname=a%20b": a keyword, an optional "/", then "?" and key=value pairs joined by
// "&". Keys are lower-case letters and each may appear once; values are percent-decoded (except mode and
// pid). The reading stops silently at the first pair it cannot take and keeps what it read before.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t QL_URI_KIND_NONE = 0;
inline constexpr uint32_t QL_URI_KIND_JOINGROUP = 1;
inline constexpr uint32_t QL_URI_KIND_LEAVEGROUP = 2;
inline constexpr uint32_t QL_URI_KIND_LOGIN = 3;

inline constexpr int32_t QL_URI_MODE_NONE = -1;
inline constexpr uint32_t QL_URI_PID_NONE = 0xFFFFFFFFu;

struct QUORALINE_URI_INFO {
    uint32_t kind;
    int32_t mode;
    uint32_t pid;
    char groupname[128];
    char nickname[64];
    char password[128];
    char appendage[256];
    char xid[128];
    char key[128];
    char code[32];
};
static_assert(sizeof(QUORALINE_URI_INFO) == 876);
static_assert(offsetof(QUORALINE_URI_INFO, mode) == 4);
static_assert(offsetof(QUORALINE_URI_INFO, pid) == 8);
static_assert(offsetof(QUORALINE_URI_INFO, groupname) == 12);
static_assert(offsetof(QUORALINE_URI_INFO, nickname) == 140);
static_assert(offsetof(QUORALINE_URI_INFO, password) == 204);
static_assert(offsetof(QUORALINE_URI_INFO, appendage) == 332);
static_assert(offsetof(QUORALINE_URI_INFO, xid) == 588);
static_assert(offsetof(QUORALINE_URI_INFO, key) == 716);
static_assert(offsetof(QUORALINE_URI_INFO, code) == 844);

/** The scheme a launch link may start with (compared without regard to letter case). */
inline constexpr const char* QL_URI_SCHEME = "veltrano2:";
/** The plug-in's second-instance warning, read only while a plug-in runs. */
inline constexpr const char* QL_URI_VSTWARN = "vstwarn";

/**
 * Reads a decoded link text (up to its first NUL) into *info: clears the record, sets mode -1 and pid
 * 0xFFFFFFFF, finds the keyword and reads its pairs. A text without keyword leaves kind 0. Null
 * arguments change nothing. Pure: any thread, never blocks.
 */
void QLBootUriInfo_ReadText(const char* text, QUORALINE_URI_INFO* info);

/**
 * Reads a whole launch URI as the boot check does: clears *info (mode -1, pid 0), skips the scheme when
 * it is the first ten characters, answers the warning when `plugin_running` and the rest begins with
 * "vstwarn", else decodes the rest as Base64 (at most 1023 bytes) and reads it with
 * `QLBootUriInfo_ReadText`. A rest that is not Base64 (or empty) leaves the cleared record.
 * @return true when the link was the plug-in's warning (the record then stays cleared); false otherwise
 *         and for a null info. Pure: any thread, never blocks.
 */
bool QLBootUriInfo_ReadLaunchUri(const std::string& uri, bool plugin_running, QUORALINE_URI_INFO* info);
