#include "RoomTagDictionary.h"

#include <GuardedJson.h>
#include <RecordJson.h>

namespace VELTRANO {

namespace {

std::optional<std::string> optionalText(const rapidjson::Value& object, const char* name) {
    std::string text;
    return readJsonText(object, name, text) ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

std::shared_ptr<const DictionaryItem> readItem(const rapidjson::Value& element) {
    auto item = std::make_shared<RoomTagItem>();
    if (!element.IsObject()) {
        return item;
    }
    // "key" and "dictionary" are one requirement: either both are taken or neither.
    std::string key;
    const auto labels = element.FindMember("dictionary");
    if (readJsonText(element, "key", key) && labels != element.MemberEnd() && labels->value.IsObject()) {
        item->tagKey = std::move(key);
        for (const Language language : {Language::english, Language::japanese, Language::korean}) {
            std::string label;
            if (readJsonText(labels->value, languageKey(language).c_str(), label)) {
                item->labels.texts.emplace(language, std::move(label));
            }
        }
    }
    item->shortLabel = optionalText(element, "shortLabel");
    item->category = optionalText(element, "category");
    item->url = optionalText(element, "url");
    return item;
}

std::optional<Dictionary::Items> readItems(const rapidjson::Value& root, const char* name) {
    const auto found = root.FindMember(name);
    if (found == root.MemberEnd() || !found->value.IsArray()) {
        return std::nullopt;
    }
    Dictionary::Items items;
    for (const rapidjson::Value& element : found->value.GetArray()) {
        items.push_back(readItem(element));
    }
    return items;
}

}  // namespace

void RoomTagItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("key", tagKey));
    archive.setNextName("dictionary");
    archive.startNode();
    labels.save(archive);
    archive.finishNode();
    record_json::writeIf(archive, "shortLabel", shortLabel);
    record_json::writeIf(archive, "category", category);
    record_json::writeIf(archive, "url", url);
}

std::optional<std::string> RoomTagItem::label(Language language) const {
    const auto found = labels.texts.find(language);
    return found == labels.texts.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::unique_ptr<Dictionary> decodeRoomTagDictionary(const std::string& body, const Dictionary& previous) {
    rapidjson::Document document;
    if (!parseGuardedJson(body, document)) {
        return nullptr;
    }
    auto dictionary = std::make_unique<Dictionary>(previous.name());
    if (!document.IsObject()) {
        dictionary->setEntries(previous.entries());
        return dictionary;
    }
    std::optional<Dictionary::Items> tags = readItems(document, "tags");
    dictionary->setEntries(tags ? std::move(*tags) : previous.entries());
    dictionary->setCategories(readItems(document, "categories"));
    return dictionary;
}

}  // namespace VELTRANO
