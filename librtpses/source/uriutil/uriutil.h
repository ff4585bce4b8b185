#pragma once
// Percent-encoding of URI components (RFC 3986, section 2.1) over caller buffers. Neither function
// writes a terminating zero. Pure functions: any thread, never block.

#include <cstdint>

inline constexpr uint32_t URIUTIL_ERROR = 0xFFFFFFFFu;

/**
 * Copies the unreserved bytes (ALPHA, DIGIT, "-", ".", "_", "~") and writes every other byte as "%XX"
 * with upper-case digits. Returns the number of bytes written (0 for an empty input), or URIUTIL_ERROR
 * as soon as the next byte's form does not fit (out then holds what was written so far) or a pointer
 * needed for a non-empty input is null.
 */
uint32_t uriutil_percent_encode(const char* in, uint32_t in_length, char* out, uint32_t out_size);

/**
 * Turns "%" and two hexadecimal digits (either case) into that byte and "+" into a space; copies every
 * other byte. Returns the number of bytes written (0 for an empty input), or URIUTIL_ERROR for a "%" not
 * followed by two hexadecimal digits (also at the end of the input), or when out is full before the
 * input is consumed.
 */
uint32_t uriutil_percent_decode(const char* in, uint32_t in_length, char* out, uint32_t out_size);
