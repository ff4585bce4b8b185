#include "secret_texts.h"

#include "headless_widgets.h"

#include <Identifier.h>
#include <picojson.h>

#include <utility>

namespace VELTRANO::Headless {

namespace {

constexpr const char* kSecretText = "********";
/** The Lobby service's widget with the reception's password, as the page fills its field. */
constexpr double kReceptionPasswordWidget = 18;
/** The member name of a password in the JSON texts the services send (the room draft, the entry history). */
constexpr const char* kPasswordMember = "password";

std::string masked(const std::string& text) {
    return text.empty() ? text : std::string(kSecretText);
}

/** Masks every non-empty "password" member at any depth; true when one was masked. */
bool maskPasswords(picojson::value& json) {
    bool changed = false;
    if (json.is<picojson::array>()) {
        for (picojson::value& item : json.get<picojson::array>()) {
            changed = maskPasswords(item) || changed;
        }
    } else if (json.is<picojson::object>()) {
        for (auto& [name, member] : json.get<picojson::object>()) {
            if (name == kPasswordMember && member.is<std::string>() && !member.get<std::string>().empty()) {
                member = picojson::value(std::string(kSecretText));
                changed = true;
            } else {
                changed = maskPasswords(member) || changed;
            }
        }
    }
    return changed;
}

/** A value that is a JSON text with its passwords masked; any other text stays as it is. */
std::string maskedJsonText(const std::string& text) {
    picojson::value parsed;
    if (!picojson::parse(parsed, text).empty() || !maskPasswords(parsed)) {
        return text;
    }
    return parsed.serialize();
}

}  // namespace

bool isSecretWidget(std::int32_t panel, std::int32_t widget) {
    using namespace MainWidget;
    return panel == kPanel && (widget == kRoomPassword || widget == kLinkedRoomPassword);
}

std::string shownText(std::int32_t panel, std::int32_t widget, const std::string& text) {
    return isSecretWidget(panel, widget) ? masked(text) : text;
}

std::string maskedCoreNotification(const std::string& json) {
    // Most notifications carry no password: those are printed without a parse.
    if (json.find(kPasswordMember) == std::string::npos &&
        json.find(Identifier::Service::lobby) == std::string::npos) {
        return json;
    }
    picojson::value parsed;
    if (!picojson::parse(parsed, json).empty() || !parsed.is<picojson::object>()) {
        return json;
    }
    picojson::object& fields = parsed.get<picojson::object>();
    const picojson::value& service = parsed.get("serviceId");
    const picojson::value& widget = parsed.get("widgetId");
    const auto value = fields.find("value");
    if (value == fields.end() || !value->second.is<std::string>()) {
        return json;
    }
    const std::string& text = value->second.get<std::string>();
    const bool is_reception_password =
        service.is<std::string>() && service.get<std::string>() == Identifier::Service::lobby &&
        widget.is<double>() && widget.get<double>() == kReceptionPasswordWidget;
    std::string shown = is_reception_password ? masked(text) : maskedJsonText(text);
    if (shown == text) {
        return json;
    }
    value->second = picojson::value(std::move(shown));
    return parsed.serialize();
}

}  // namespace VELTRANO::Headless
