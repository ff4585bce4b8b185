#include "ChatEdiMessage.h"

#include <JsonSerializer.h>

#include <cereal/archives/json.hpp>

#include <exception>
#include <sstream>
#include <string>
#include <utility>

namespace VELTRANO::ChatEdiMessage {

namespace {

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

bool readText(const rapidjson::Value& object, const char* name, std::string& out) {
    const rapidjson::Value* value = member(object, name);
    if (value == nullptr || !value->IsString()) {
        return false;
    }
    // By length: a line may hold an escaped NUL.
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

bool readPayload(Chat& chat, const std::string& text) {
    if (!JsonSerializer::acceptsRemoteText(text)) {
        return false;
    }
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    const rapidjson::Value* body = member(document, "chat");
    if (body == nullptr || !body->IsObject()) {
        return false;
    }
    const rapidjson::Value* version = member(*body, "cereal_class_version");
    if (version == nullptr || !(version->IsInt64() || version->IsUint64())) {
        return false;
    }
    const rapidjson::Value* forwarding = member(*body, "forwarding");
    if (!readText(*body, "user_id", chat.user_id) || !readText(*body, "nickname", chat.nickname) ||
        !readText(*body, "message", chat.message) || forwarding == nullptr || !forwarding->IsBool()) {
        return false;
    }
    chat.forwarding = forwarding->GetBool();
    return true;
}

}  // namespace

std::string encode(const Chat& chat) {
    try {
        std::ostringstream stream;
        {
            cereal::JSONOutputArchive archive(stream);
            archive(cereal::make_nvp("chat", chat));
        }  // the archive closes the root object as it ends
        return stream.str();
    } catch (const std::exception&) {
        return std::string();
    }
}

bool decode(Chat& chat, const std::string& text) {
    Chat read;
    if (readPayload(read, text)) {
        chat = std::move(read);
        return true;
    }
    chat = Chat{};
    chat.message = text;
    return false;
}

}  // namespace VELTRANO::ChatEdiMessage
