#pragma once

#include "Chat.h"

#include <string>

namespace VELTRANO::ChatEdiMessage {

/**
 * The text a room carries for `chat`: {"chat": {"cereal_class_version": 1, "user_id", "nickname",
 * "message", "forwarding"}} pretty-printed with four blanks per level and no line break after the last
 * brace; the empty text when writing fails. Any thread.
 */
std::string encode(const Chat& chat);

/**
 * Reads a chat line from a room's text. True when `text` is such a payload (the class version a whole
 * number, the three texts strings, the flag true or false). Otherwise false, and `chat` holds the text
 * unchanged as its message with no sender and no relay, so that a plain line from an older or foreign
 * sender still shows. Text nested too deep for the parser is refused before it runs. Any thread.
 */
bool decode(Chat& chat, const std::string& text);

}  // namespace VELTRANO::ChatEdiMessage
