#pragma once

#include <Dictionary.h>
#include <DictionaryItem.h>
#include <Translation.h>

#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

/** One room tag or tag category as the web service names it: key, labels per language and extras. */
struct RoomTagItem final : public DictionaryItem {
    std::string tagKey;
    Translation labels;
    std::optional<std::string> shortLabel;
    std::optional<std::string> category;
    std::optional<std::string> url;

    /** "key", "dictionary" {language: label}, then "shortLabel", "category", "url" when present. */
    void save(cereal::JSONOutputArchive& archive) const override;
    std::string key() const override { return tagKey; }
    std::optional<std::string> label(Language language) const override;
};

/**
 * The room tag dictionary in `body` ({"tags": [...], "categories": [...]}) read into a fresh dictionary
 * named "tags"; none when the body is not JSON. A missing or malformed "tags" keeps `previous`'s tags;
 * missing "categories" leave none. An item whose "key" and "dictionary" are not both readable keeps
 * neither.
 */
std::unique_ptr<Dictionary> decodeRoomTagDictionary(const std::string& body, const Dictionary& previous);

}  // namespace VELTRANO
