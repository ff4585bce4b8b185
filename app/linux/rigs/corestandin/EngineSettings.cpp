/*
 * Turns a JSON object of preferences into stored settings of the real settings manager. Each value
 * is checked against the kind its key takes, and the whole set is collected before the first is
 * nominated, so a refusal changes nothing. makeSettingsManager first loads the folder, then lays
 * the given preferences over it.
 */
#include "EngineSettings.h"

#include <SettingValue.h>

#include <picojson.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace VELTRANO::CoreStandin {

namespace {

// Returns false so that callers can report and leave in one statement.
bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

/** The value in the alternative of `kind` (an index of `SettingValue`); none when it does not suit. */
std::optional<SettingValue> valueFor(std::size_t kind, const picojson::value& json) {
    // The case numbers are positions in SettingValue, so reordering its alternatives means
    // changing them here too.
    switch (kind) {
        case 1:
            if (json.is<bool>()) {
                return SettingValue(json.get<bool>());
            }
            break;
        case 2:
            // A fractional number such as 2.5 is refused here, while the case for doubles also
            // accepts 3 and stores it as 3.0.
            if (json.is<std::int64_t>()) {
                return SettingValue(json.get<std::int64_t>());
            }
            break;
        case 3:
            if (json.is<double>()) {
                picojson::value copy = json;  // reading an integer as double converts it in place
                return SettingValue(copy.get<double>());
            }
            break;
        case 4:
            if (json.is<std::string>()) {
                return SettingValue(json.get<std::string>());
            }
            break;
        case 8:
            if (json.is<picojson::array>()) {
                std::vector<std::string> texts;
                for (const picojson::value& item : json.get<picojson::array>()) {
                    // One item that is not a string refuses the whole list; an empty list is
                    // accepted.
                    if (!item.is<std::string>()) {
                        return std::nullopt;
                    }
                    texts.push_back(item.get<std::string>());
                }
                return SettingValue(std::move(texts));
            }
            break;
        // The other alternatives have no JSON form here, so their keys are refused as taking
        // another kind.
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

bool nominatePreferencesJson(Preferences& preferences, const std::string& text, std::string* error) {
    picojson::value parsed;
    const std::string parse_error = picojson::parse(parsed, text);
    if (!parse_error.empty()) {
        return fail(error, "preferences: " + parse_error);
    }
    if (!parsed.is<picojson::object>()) {
        return fail(error, "preferences are not a JSON object");
    }
    // Filled completely before `preferences` is touched: a bad last key must not leave the earlier
    // ones nominated.
    std::map<std::string, SettingValue> values;
    for (const auto& [key, json] : parsed.get<picojson::object>()) {
        const std::optional<std::size_t> kind = Preferences::kindOf(key);
        if (!kind) {
            return fail(error, "no preference is called \"" + key + "\"");
        }
        std::optional<SettingValue> value = valueFor(*kind, json);
        if (!value) {
            return fail(error, "the preference \"" + key + "\" takes another kind of value");
        }
        values.emplace(key, std::move(*value));
    }
    for (const auto& [key, value] : values) {
        preferences.nominateStored(key, value);
    }
    // Repairs before committing, so the committed state is the repaired one.
    preferences.sanitize();
    preferences.commit();
    return true;
}

std::shared_ptr<SettingsManager> makeSettingsManager(const std::string& folder, QLApp* engine,
                                                     const std::string& preferences, std::string* error) {
    std::string text = preferences;
    // Only a leading '{' marks inline JSON. Text that starts with a space or '[' is taken as a
    // file path.
    if (!preferences.empty() && preferences.front() != '{') {
        std::ifstream in(preferences, std::ios::binary);
        if (!in) {
            fail(error, "cannot read " + preferences);
            return nullptr;
        }
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    auto manager = std::make_shared<SettingsManager>(nullptr, engine);
    manager->initialize(folder);
    // An empty file counts as no preferences, just like an empty argument. This must follow
    // initialize, so that the nominated values land on top of the loaded ones.
    if (!text.empty() && !nominatePreferencesJson(*manager->getPreferences(), text, error)) {
        return nullptr;
    }
    return manager;
}

}  // namespace VELTRANO::CoreStandin
