#pragma once

#include <Preferences.h>
#include <SettingsManager.h>

#include <memory>
#include <string>

class QLApp;

namespace VELTRANO::CoreStandin {

/**
 * Nominates a flat JSON object of preference keys into `preferences`, as a user's earlier settings:
 * each value must suit its key (a whole number serves a fractional key), then the clamped keys are
 * repaired as after a load and everything is committed, so nothing reads as changed. False, with
 * `error` set when given, for text that is not such an object, an unknown key or a value of another
 * kind; the preferences are untouched then.
 */
bool nominatePreferencesJson(Preferences& preferences, const std::string& text, std::string* error = nullptr);

/**
 * The real settings manager of the engine over `folder` (its "preferences.json" and audio files
 * loaded), with `preferences` nominated on top: a JSON object, the path of a file holding one, or ""
 * for none. Null, with `error` set, when the preferences are refused. Restore it into the engine
 * (`restoreSettings`) once the engine has its core context. Main thread.
 */
std::shared_ptr<SettingsManager> makeSettingsManager(const std::string& folder, QLApp* engine,
                                                     const std::string& preferences,
                                                     std::string* error = nullptr);

}  // namespace VELTRANO::CoreStandin
