#pragma once

#include <functional>
#include <string>

namespace VELTRANO {

/**
 * Opens `uri` with the handler the desktop registers for its scheme (`g_app_info_launch_default_for_uri`).
 * Checks nothing about the address: the caller decides what may leave the application. Main thread;
 * returns once the handler was started. False when no handler started.
 */
bool platformOpenWithDefaultHandler(const std::string& uri);

/**
 * Shows the file at the absolute `path` selected in the session's file manager
 * (`org.freedesktop.FileManager1.ShowItems` on the session bus); when that call fails, opens the file's
 * folder with the default handler of folders. Never launches the file itself. Main thread; the bus call
 * runs without blocking and `done` (may be empty) is told on the main context whether either way
 * worked; a relative path or one GLib cannot turn into an address gives false at once.
 */
void platformShowFileInFolder(const std::string& path, std::function<void(bool shown)> done = {});

}  // namespace VELTRANO
