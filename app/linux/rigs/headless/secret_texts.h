#pragma once

// What the program's output never shows in the clear: the room passwords, whether read from the engine's
// widgets or carried by the core's notifications to the pages.

#include <cstdint>
#include <string>

namespace VELTRANO::Headless {

/** The engine widgets whose text is a secret: the room's password and the linked room's. */
bool isSecretWidget(std::int32_t panel, std::int32_t widget);

/** A widget's text as a read-out may show it: a secret widget's text, when there is one, as a mask (an
 *  empty one stays empty, so a script still sees whether a password is set). */
std::string shownText(std::int32_t panel, std::int32_t widget, const std::string& text);

/** A core notification's JSON as the shell may print it: the reception's password, and every "password"
 *  member of a value that is a JSON text (the room draft, the entry history), masked as in `shownText`;
 *  any other notification as it came. */
std::string maskedCoreNotification(const std::string& json);

}  // namespace VELTRANO::Headless
