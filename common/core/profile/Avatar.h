#pragma once

#include <KeyedEnum.h>

#include <cstdint>
#include <optional>
#include <string>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** How an avatar is given: a preset shape and colour (0) or a picture address (1). */
enum class AvatarType : std::int32_t {
    preset = 0,
    url = 1,
};

/** The avatar types' key texts "preset", "url". Any thread. */
class AvatarTypeUtility final {
public:
    AvatarTypeUtility() = delete;
    static std::string key(AvatarType type) { return Vocabulary::text(kKeys, type); }
    static std::optional<AvatarType> value(const std::string& text) { return Vocabulary::value(kKeys, text); }

private:
    using Vocabulary = KeyedEnum<AvatarType, 2>;
    static constexpr Vocabulary::Texts kKeys = {"preset", "url"};
};

/** A preset avatar: its shape and colour keys. */
struct AvatarPreset {
    std::string shapeKey;
    std::string colorCode;

    void save(cereal::JSONOutputArchive& archive) const;
    /** Both members are needed; false (record unchanged) when either is missing or not a text. */
    bool load(cereal::JSONInputArchive& archive);
};

/** A special avatar's kind: one named by a key (0), or one this version does not know (1). */
enum class SpecialAvatarType : std::int32_t {
    key = 0,
    unknown = 1,
};

class SpecialAvatarTypeUtility final {
public:
    SpecialAvatarTypeUtility() = delete;
    static std::string key(SpecialAvatarType type) { return Vocabulary::text(kKeys, type); }
    static std::optional<SpecialAvatarType> value(const std::string& text) {
        return Vocabulary::value(kKeys, text);
    }

private:
    using Vocabulary = KeyedEnum<SpecialAvatarType, 2>;
    static constexpr Vocabulary::Texts kKeys = {"key", "unknown"};
};

/** An avatar granted by the service rather than chosen from the presets. */
struct SpecialAvatar {
    SpecialAvatarType type = SpecialAvatarType::unknown;
    std::string name;
    std::optional<std::string> key;

    /** "name"; then, unless the type is unknown, "type" and, for a keyed one with a key, "key". */
    void save(cereal::JSONOutputArchive& archive) const;
    /** "name" is needed (false without it); a "type" that is no key, or none, reads as unknown. */
    bool load(cereal::JSONInputArchive& archive);
};

/** A profile's avatar: a preset shape and colour, a special avatar or a picture address. */
struct Avatar {
    std::optional<AvatarType> type{};
    std::optional<AvatarPreset> preset{};
    std::optional<SpecialAvatar> special{};
    std::optional<std::string> url{};

    /**
     * The avatar as a short text for usage events: "url" for one given by address, the colour code and
     * the shape key joined by "_" for a preset, empty when there is nothing to report.
     */
    std::string logKey() const {
        if (url && !url->empty()) {
            return "url";
        }
        if (preset && !preset->colorCode.empty() && !preset->shapeKey.empty()) {
            return preset->colorCode + "_" + preset->shapeKey;
        }
        return std::string();
    }

    /** Each member only when present: "type" (when its key is not empty), "preset", "special", "url". */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * "type": a text that is no key reads as preset, a missing one leaves the type; "preset": a failure
     * leaves it; "special" and "url": a failure makes them absent.
     */
    void load(cereal::JSONInputArchive& archive);
    /** The record as one JSON object for the pages; "" when writing fails. */
    std::string jsonString() const;
};

}  // namespace VELTRANO
