#pragma once
// Byte-exact UTF-8 cutting and counting, for limits that are counted in bytes. A continuation byte is
// one whose two top bits are 10; a cut never splits a character. Pure functions: any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * 0 for no bytes or a zero limit; `length` when it is within `limit`; otherwise the largest count not
 * above `limit` whose next byte is not a continuation byte (0 when every candidate is one).
 */
std::size_t utf8_truncated_size(const char* bytes, std::size_t length, std::size_t limit);

/**
 * Copies `source` and a terminating zero into `destination` (of `destination_size` bytes); a source
 * that does not fit in size - 1 bytes is cut at its last character start within that room. Does
 * nothing when `destination`, `destination_size` or `source` is missing.
 */
void utf8_safe_strcpy(char* destination, std::size_t destination_size, const char* source,
                      std::size_t source_length);

/** Cuts `text` to `utf8_truncated_size(text, limit)`. */
void utf8_truncate(std::string& text, std::size_t limit);

/**
 * When `text` is longer than `limit` and `limit` is at least the suffix's size plus 4, cuts it to
 * `limit` minus the suffix's size and appends `suffix`; otherwise cuts as without a suffix.
 */
void utf8_truncate(std::string& text, std::size_t limit, const std::string& suffix);

/** A cut copy, as `utf8_truncate`. */
std::string utf8_truncated_string(const std::string& text, std::size_t limit);
std::string utf8_truncated_string(const std::string& text, std::size_t limit, const std::string& suffix);

/**
 * The number of characters, counted from the start up to a zero byte, a byte that cannot begin a
 * character, or a character cut short by the text's end. `sizes`, when given, is emptied and then
 * receives the byte size of each counted character.
 */
std::size_t utf8_strlen(const std::string& text, std::vector<std::size_t>* sizes = nullptr);

/** The sum of the first `count` entries of `sizes` (all of them when the list is shorter). */
std::size_t utf8_bsize_from_utflen(std::size_t count, const std::vector<std::size_t>& sizes);

}  // namespace VELTRANO
