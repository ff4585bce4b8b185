#include "ServiceCommandReader.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <vector>

namespace VELTRANO {

namespace {

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

/** A JSON value of one kind, or a list of them; false when the value is neither. */
template <typename Item, typename Is, typename Get>
bool readHinted(const rapidjson::Value& json, Is is, Get get, ServiceValue& out) {
    if (is(json)) {
        out = get(json);
        return true;
    }
    if (!json.IsArray()) {
        return false;
    }
    std::vector<Item> list;
    for (const auto& item : json.GetArray()) {
        if (!is(item)) {
            return false;
        }
        list.push_back(get(item));
    }
    out = std::move(list);
    return true;
}

bool readWithHint(const rapidjson::Value& json, uint32_t hint, ServiceValue& out) {
    switch (hint) {
        case 1:
            return readHinted<bool>(
                json, [](const rapidjson::Value& v) { return v.IsBool(); },
                [](const rapidjson::Value& v) { return v.GetBool(); }, out);
        case 2:
            return readHinted<int64_t>(
                json, [](const rapidjson::Value& v) { return v.IsInt64(); },
                [](const rapidjson::Value& v) { return static_cast<int64_t>(v.GetInt64()); }, out);
        case 3:
            return readHinted<double>(
                json, [](const rapidjson::Value& v) { return v.IsNumber(); },
                [](const rapidjson::Value& v) { return v.GetDouble(); }, out);
        case 4:
            return readHinted<std::string>(
                json, [](const rapidjson::Value& v) { return v.IsString(); },
                [](const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); },
                out);
        default:
            return false;
    }
}

ServiceValue detect(const rapidjson::Value& json) {
    if (json.IsBool()) {
        return json.GetBool();
    }
    if (json.IsInt64()) {
        return static_cast<int64_t>(json.GetInt64());
    }
    if (json.IsNumber()) {
        return json.GetDouble();
    }
    if (json.IsString()) {
        return std::string(json.GetString(), json.GetStringLength());
    }
    return std::monostate{};
}

ServiceValue readValue(const rapidjson::Value& object) {
    const rapidjson::Value* hint = member(object, "typeHint");
    const rapidjson::Value* value = member(object, "value");
    std::optional<uint32_t> hinted;
    if (hint != nullptr && hint->IsInt64()) {
        hinted = static_cast<uint32_t>(static_cast<uint64_t>(hint->GetInt64()) & 0xFFFFFFFFU);
    }
    if (hinted == 0U) {
        return std::monostate{};
    }
    if (value == nullptr) {
        return std::monostate{};
    }
    ServiceValue read;
    if (hinted && readWithHint(*value, *hinted, read)) {
        return read;
    }
    return detect(*value);
}

}  // namespace

std::optional<ServiceCommand> ServiceCommandReader::read(const std::string& json_text) {
    rapidjson::Document document;
    document.Parse(json_text.data(), json_text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }
    const rapidjson::Value* service_id = member(document, "serviceId");
    const rapidjson::Value* widget_id = member(document, "widgetId");
    const rapidjson::Value* operation = member(document, "operation");
    if (service_id == nullptr || !service_id->IsString() || widget_id == nullptr || !widget_id->IsInt() ||
        operation == nullptr || !operation->IsInt()) {
        return std::nullopt;
    }
    ServiceCommand command;
    command.serviceId.assign(service_id->GetString(), service_id->GetStringLength());
    command.widgetId = widget_id->GetInt();
    command.operation = operation->GetInt();
    const rapidjson::Value* entity_id = member(document, "entityId");
    if (entity_id != nullptr && entity_id->IsString()) {
        command.entityId.assign(entity_id->GetString(), entity_id->GetStringLength());
    }
    const rapidjson::Value* transaction_id = member(document, "transactionId");
    command.transactionId =
        transaction_id != nullptr && transaction_id->IsInt64() ? transaction_id->GetInt64() : int64_t{-1};
    command.value = readValue(document);
    return command;
}

}  // namespace VELTRANO
