#pragma once

// The text forms the REST calls put on the wire. Stateless; any thread.

#include <string>

namespace qlwebapi {

/** Removes every carriage return and line feed of `text` in place; the other characters keep their order. */
void deleteLineBreaks(std::string& text);

/**
 * Appends `text` percent-encoded for a path segment or a query value: the unreserved characters of
 * RFC 3986 (letters, digits, "-", ".", "_", "~") stay, every other byte becomes "%" and two upper-case
 * hexadecimal digits.
 */
void appendPercentEncoded(std::string& out, const std::string& text);

/**
 * Appends a paging token as a query value. The service's tokens are base64-like and travel as they
 * are ("+", "=", "/" stay); the bytes that would end the value or the address, or make it invalid
 * ("&", "#", "%", blanks, control bytes and every byte above 0x7E), are percent-encoded.
 */
void appendQueryToken(std::string& out, const std::string& token);

/** Appends `text` as one JSON string: quotes, with '"', '\\' and control bytes escaped. */
void appendJsonString(std::string& out, const std::string& text);

}  // namespace qlwebapi
