#pragma once
// Standard Base64 ("A-Za-z0-9+/", "=" padding) over caller buffers. Neither function writes a
// terminating zero. Both are pure functions: any thread, never block.

#include <cstdint>

/**
 * Encodes in_length bytes of in into out. Returns the number of characters written, or -1 when a
 * pointer is null, out_size is below 4, in_length is below 1, or out cannot hold the whole encoding
 * (out then holds the groups written so far).
 */
int32_t htc_base64_encode(char* out, int32_t out_size, const uint8_t* in, int32_t in_length);

/**
 * Decodes Base64 text into bytes, skipping white space and stopping at the input's end or its first "=".
 * Returns the number of bytes written, or -1 when a pointer is null, a size is below 1, a character is
 * outside the alphabet, a single character is left over, or out is too small.
 */
int32_t htc_base64_decode(uint8_t* out, int32_t out_size, const char* in, int32_t in_length);
