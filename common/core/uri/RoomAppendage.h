#pragma once

// A room link's appendage: a NUL-terminated text followed by entries of one type byte, one length byte
// and that many value bytes. The entry of type 2 with one value byte carries the room's flags: bit 1 the
// publication flag (first), bit 0 the second flag.
//
//   text ... 0x00 | type | length | value[length] | type | length | ...

#include <cstddef>
#include <cstdint>

struct APPENDAGE_DATA {
    uint8_t flag1;  // bit 1 of the value: publish the room
    uint8_t flag2;  // bit 0 of the value
};

/**
 * Finds the flags entry in `length` bytes of `data`. Entries that would run past the end are not read.
 * Pure: any thread, never blocks; `out` is written only on success.
 * @return true with *out set when a type-2 entry of length 1 comes before the end; false for null
 *         arguments, a length under 4, a type-2 entry of another length, or no such entry.
 */
bool appendage_parse_data(const uint8_t* data, size_t length, APPENDAGE_DATA* out);

/**
 * Writes the appendage this system makes, exactly four bytes: 0x00 (the empty text), 0x02, 0x01 and the
 * flags byte (2 for `flag1`, plus 1 for `flag2`; any non-zero flag counts as set). The rest of the
 * buffer is cleared. Pure: any thread, never blocks; the caller owns `buffer`.
 * @return 4; 0 with nothing written for a null buffer or flags, or a capacity under 4.
 */
size_t appendage_make_data(uint8_t* buffer, size_t capacity, const APPENDAGE_DATA* flags);
