#include "AppSyncJson.h"

#include "AppSyncResultCodes.h"

#include <htc_base64.h>
#include <vtinternallog.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <random>

namespace VELTRANO::AppSync {

const std::map<std::string, int32_t> errorTypeToCode = {
    {"TypeError", kResultTypeError},
    {"NotFoundError", kResultNotFound},
    {"ConflictError", kResultConflict},
    {"ForbiddenError", kResultForbidden},
    {"MalformedHttpRequestException", kResultMalformedRequest},
    {"DynamoDB:ConditionalCheckFailedException", kResultMalformedRequest},
};

// The service sends either a message key or a Japanese text; both are keys. The text for "exceeded max
// members" has no final full stop, unlike the others.
const std::map<std::string, int32_t> errorMessageToCode = {
    {"パスワードが一致しません。", kResultWrongPassword},
    {"passwordsDoNotMatch", kResultWrongPassword},
    {"既に入室しています。", kResultAlreadyEntered},
    {"alreadyEntered", kResultAlreadyEntered},
    {"ルームが存在しません。", kResultRoomNotFound},
    {"notExistRoom", kResultRoomNotFound},
    {"ルームが満員です。", kResultRoomFull},
    {"roomIsFull", kResultRoomFull},
    {"人数が上限を超えています", kResultRoomFull},
    {"exceededMaxMembers", kResultRoomFull},
    {"ブロックされています。", kResultBlocked},
    {"blockedByUser", kResultBlocked},
    {"ルームがオンラインではありません。", kResultRoomOffline},
    {"roomIsOffline", kResultRoomOffline},
    {"exceedsMyRoomCapacity", kResultExceedsRoomCapacity},
};

void RequestPayload::insertVariable(const std::string& name, const std::string& value) {
    stringVariables.emplace(name, value);
}

void RequestPayload::insertVariable(const std::string& name, int32_t value) {
    intVariables.emplace(name, value);
}

void RequestPayload::insertVariable(const std::string& name, bool value) {
    boolVariables.emplace(name, value);
}

void RequestPayload::insertVariable(const std::string& name, const std::vector<std::string>& value) {
    listVariables.emplace(name, value);
}

namespace {

// Sets an existing member of `target`; false when the template does not name it.
bool setMember(picojson::object& target, const std::string& name, picojson::value value) {
    auto found = target.find(name);
    if (found == target.end()) {
        return false;
    }
    found->second = std::move(value);
    return true;
}

}  // namespace

bool RequestPayload::makePayloadString(std::string& out) const {
    if (query.empty()) {
        return false;
    }
    try {
        picojson::value root;
        const std::string error = picojson::parse(root, "{" + variablesTemplate + "}");
        if (!error.empty() || !root.is<picojson::object>()) {
            return false;
        }
        picojson::value& variables = root.get<picojson::object>()["variables"];
        if (!variables.is<picojson::object>()) {
            return false;
        }
        picojson::object* target = &variables.get<picojson::object>();
        auto input = target->find("input");
        if (input != target->end() && input->second.is<picojson::object>()) {
            target = &input->second.get<picojson::object>();
        }
        for (const auto& [name, value] : stringVariables) {
            if (!setMember(*target, name, picojson::value(value))) {
                return false;
            }
        }
        for (const auto& [name, value] : intVariables) {
            if (!setMember(*target, name, picojson::value(static_cast<int64_t>(value)))) {
                return false;
            }
        }
        for (const auto& [name, value] : listVariables) {
            picojson::array list;
            list.reserve(value.size());
            for (const std::string& item : value) {
                list.emplace_back(item);
            }
            if (!setMember(*target, name, picojson::value(std::move(list)))) {
                return false;
            }
        }
        for (const auto& [name, value] : boolVariables) {
            if (!setMember(*target, name, picojson::value(value))) {
                return false;
            }
        }
        const std::string variables_text = root.serialize();

        std::string document = query;
        Util::replace('\n', "\\n", document);
        Util::replace('\t', " ", document);
        out = "{\"query\" : \"" + document + "\"," + variables_text.substr(1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool getPicoValue(const std::string& json, const std::string& path, picojson::value& out) {
    try {
        picojson::value root;
        if (!picojson::parse(root, json).empty()) {
            return false;
        }
        const picojson::value* current = &root;
        const std::string segments = path + ".";
        size_t start = 0;
        while (start < segments.size()) {
            const size_t dot = segments.find('.', start);
            const std::string segment = segments.substr(start, dot - start);
            start = dot + 1;
            if (!current->is<picojson::object>()) {
                return false;
            }
            const picojson::object& object = current->get<picojson::object>();
            auto found = object.find(segment);
            if (found == object.end()) {
                return false;
            }
            current = &found->second;
        }
        out = *current;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool getValueFromJson(const std::string& json, const std::string& path, std::string& out) {
    picojson::value value;
    if (!getPicoValue(json, path, value) || !value.is<std::string>()) {
        return false;
    }
    out = value.get<std::string>();
    return true;
}

bool getValueFromJson(const std::string& json, const std::string& path, double& out) {
    picojson::value value;
    if (!getPicoValue(json, path, value) || !value.is<double>()) {
        return false;
    }
    out = value.get<double>();
    return true;
}

bool getValueFromJson(const std::string& json, const std::string& path, bool& out) {
    picojson::value value;
    if (!getPicoValue(json, path, value) || !value.is<bool>()) {
        return false;
    }
    out = value.get<bool>();
    return true;
}

bool getValueFromJson(const std::string& json, const std::string& path, std::vector<picojson::value>& out) {
    picojson::value value;
    if (!getPicoValue(json, path, value) || !value.is<picojson::array>()) {
        return false;
    }
    out = value.get<picojson::array>();
    return true;
}

bool getValueFromJson(const std::string& json, const std::string& path, std::vector<std::string>& out) {
    out.clear();
    std::vector<picojson::value> items;
    if (!getValueFromJson(json, path, items)) {
        return false;
    }
    for (const picojson::value& item : items) {
        out.push_back(item.is<std::string>() ? item.get<std::string>() : item.serialize());
    }
    return true;
}

bool getValueSerializedFromJson(const std::string& json, const std::string& path, std::string& out) {
    picojson::value value;
    if (!getPicoValue(json, path, value)) {
        return false;
    }
    out = value.serialize();
    return true;
}

bool ResponseParam::getErrors(std::vector<Error>& out) const {
    out.clear();
    std::string errors_text;
    if (!getValueSerializedFromJson(body, "errors", errors_text)) {
        return true;
    }
    picojson::value errors;
    if (!picojson::parse(errors, errors_text).empty() || !errors.is<picojson::array>()) {
        return false;
    }
    for (const picojson::value& entry : errors.get<picojson::array>()) {
        Error error;
        const std::string entry_text = entry.serialize();
        getValueFromJson(entry_text, "errorType", error.errorType);
        getValueFromJson(entry_text, "message", error.message);
        if (auto by_message = errorMessageToCode.find(error.message);
            by_message != errorMessageToCode.end()) {
            error.code = by_message->second;
        } else if (auto by_type = errorTypeToCode.find(error.errorType); by_type != errorTypeToCode.end()) {
            error.code = by_type->second;
        } else {
            error.code = kResultUnmatchedError;
            addILog("ResponseParam getErrors: error code is not matched.",
                    std::map<std::string, std::string>{{"message", error.message}}, IVTInternalLog::ROOM,
                    IVTInternalLog::INFO);
        }
        out.push_back(std::move(error));
    }
    return true;
}

int32_t ResponseParam::getErrorCode() const {
    std::vector<Error> errors;
    if (!getErrors(errors)) {
        return kResultUnreadable;
    }
    return errors.empty() ? kResultOk : errors.front().code;
}

namespace Util {

void Base64::encodeBase64(const std::string& in, std::string& out) {
    if (in.empty()) {
        out.clear();
        return;
    }
    std::vector<char> buffer(in.size() * 3 + 1, '\0');
    const int32_t written =
        htc_base64_encode(buffer.data(), static_cast<int32_t>(buffer.size()),
                          reinterpret_cast<const uint8_t*>(in.data()), static_cast<int32_t>(in.size()));
    out.assign(buffer.data(), written > 0 ? static_cast<size_t>(written) : 0);
}

void replace(char character, const std::string& replacement, std::string& text) {
    std::string changed;
    changed.reserve(text.size());
    for (char c : text) {
        if (c == character) {
            changed += replacement;
        } else {
            changed += c;
        }
    }
    text = std::move(changed);
}

void makeUUID4String(std::string& out) {
    // All 16 bytes come straight from the random device: a generator seeded with one 32-bit draw could
    // only ever make 2^32 different identifiers.
    std::random_device device("/dev/urandom");
    uint8_t bytes[16];
    for (size_t i = 0; i < sizeof(bytes); i += 4) {
        const uint32_t word = device();
        for (size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
        }
    }
    char text[37];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-4%1x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6] & 0x0Fu, bytes[7],
                  (bytes[8] & 0x3Fu) | 0x80u, bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    out.assign(text, 36);
}

}  // namespace Util

}  // namespace VELTRANO::AppSync
