/*
 * Turns a chat line into JSON text and back. Writing goes through cereal, while reading walks the
 * parsed document by hand and checks the kind of each field, so text of another shape is refused
 * with false. Decoding fills a scratch record and moves it to the caller only when all checks
 * passed, so a half-read payload never shows.
 */
#include "ChatEdiMessage.h"

#include <GuardedJson.h>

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

bool readPayload(Chat& chat, const std::string& text) {
    rapidjson::Document document;
    if (!parseGuardedJson(text, document) || !document.IsObject()) {
        return false;
    }
    const rapidjson::Value* body = member(document, "chat");
    if (body == nullptr || !body->IsObject()) {
        return false;
    }
    // Only the form of the version counts, not its value: 1 and 7 both pass, while 1.5 and a
    // quoted "1" are refused.
    const rapidjson::Value* version = member(*body, "cereal_class_version");
    if (version == nullptr || !(version->IsInt64() || version->IsUint64())) {
        return false;
    }
    const rapidjson::Value* forwarding = member(*body, "forwarding");
    // The texts are read by length: a line may hold an escaped NUL.
    if (!readJsonText(*body, "user_id", chat.user_id) || !readJsonText(*body, "nickname", chat.nickname) ||
        !readJsonText(*body, "message", chat.message) || forwarding == nullptr || !forwarding->IsBool()) {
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
        // A written payload has at least its braces, so the empty text can only mean failure.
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
