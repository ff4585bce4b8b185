#pragma once

#include "Language.h"
#include "Translation.h"

#include <cereal/archives/json.hpp>

#include <optional>
#include <string>

namespace VELTRANO {

/**
 * One entry of a dictionary or catalog: the key that records store, its display text per language and
 * three optional texts the pages use. Read from the service with the translation under "dictionary",
 * written for the pages with it under "translation". A value: copies copy every field.
 */
class DictionaryItem {
public:
    struct Key {
        static constexpr const char* key = "key";
        static constexpr const char* dictionary = "dictionary";
        static constexpr const char* translation = "translation";
        static constexpr const char* shortLabel = "shortLabel";
        static constexpr const char* category = "category";
        static constexpr const char* url = "url";
    };

    DictionaryItem() = default;
    DictionaryItem(std::string key, Translation translation)
        : m_key(std::move(key)), m_translation(std::move(translation)) {}
    virtual ~DictionaryItem() = default;
    DictionaryItem(const DictionaryItem&) = default;
    DictionaryItem& operator=(const DictionaryItem&) = default;
    DictionaryItem(DictionaryItem&&) = default;
    DictionaryItem& operator=(DictionaryItem&&) = default;

    /** "key", "translation" (one member per language with a text), "shortLabel", "category", "url";
     *  the optional ones only when present. May throw what the archive throws. */
    virtual void save(cereal::JSONOutputArchive& archive) const;
    /**
     * The service's form: "key" and "dictionary" as one step (neither is taken when "key" is missing or
     * not a text), then "shortLabel", "category" and "url", each absent when missing. Never throws.
     */
    void load(cereal::JSONInputArchive& archive);

    /** The identifier records store for this entry; "" for an entry read without one. */
    virtual std::string key() const { return m_key; }
    /** The entry's text in `language`; none when it has none there. */
    virtual std::optional<std::string> label(Language language) const;

    const Translation& translation() const { return m_translation; }
    const std::optional<std::string>& shortLabel() const { return m_short_label; }
    const std::optional<std::string>& category() const { return m_category; }
    const std::optional<std::string>& url() const { return m_url; }
    void setShortLabel(std::optional<std::string> text) { m_short_label = std::move(text); }
    void setCategory(std::optional<std::string> text) { m_category = std::move(text); }
    void setUrl(std::optional<std::string> text) { m_url = std::move(text); }

private:
    std::string m_key;
    Translation m_translation;
    std::optional<std::string> m_short_label;
    std::optional<std::string> m_category;
    std::optional<std::string> m_url;
};

}  // namespace VELTRANO
