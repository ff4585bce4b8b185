#pragma once

// Text helpers of the web layer: percent-encoding of query and path values, the case-insensitive
// comparison the social-network client matches response header names with, and the address of the
// social network's web intent for posting a message. Pure functions (the intent address also reads one
// deployment parameter): any thread, never block.

#include <cstddef>
#include <string>

/**
 * Compares two NUL-terminated texts without regard to ASCII letter case: negative, zero or positive as
 * `a` sorts before, equal to or after `b`. `count` 0 compares the whole texts, otherwise at most `count`
 * characters. A null text sorts before every other text; two null texts are equal.
 */
int qlt_strcasecmp(const char* a, const char* b, std::size_t count);

/**
 * Appends the percent-encoding of `s` to `out` (RFC 3986: the unreserved bytes "A"-"Z", "a"-"z",
 * "0"-"9", "-", ".", "_", "~" stay, every other byte becomes "%" and two upper-case hexadecimal
 * digits). Appends nothing for a null or empty `s`, or for a text of 1431655765 bytes or more, whose
 * encoding would not fit in 32 bits.
 */
void put_encoded_string(std::string& out, const char* s);

/**
 * Replaces `out` with the address of the social network's web intent for posting: the deployment
 * parameter "social_intent_url" (an https scheme and host, for example "https://social.example"),
 * "/intent/tweet", then "?text=" and the encoded `message` when it is not null, then the encoded `link`
 * as "url" (opening the query with "?" when no text was written, "&" otherwise) when it is not null.
 * `out` is left empty when the parameter is missing or is not an https scheme and host alone.
 */
void twitter_make_tweeturl(const char* message, const char* link, std::string& out);
