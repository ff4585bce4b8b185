#pragma once

#include <KeyedEnumUtility.h>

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
VELTRANO_KEYED_ENUM_ITERATION(AvatarType, 2)
inline constexpr KeyedEnum<AvatarType, 2>::Texts kAvatarTypeKeys = {"preset", "url"};
/** The avatar types' texts "preset", "url". Any thread. */
using AvatarTypeUtility = KeyedEnumUtility<AvatarType, 2, kAvatarTypeKeys>;

/** A special avatar's kind: one named by a key (0), or one this version does not know (1). */
enum class SpecialAvatarType : std::int32_t {
    key = 0,
    unknown = 1,
};
VELTRANO_KEYED_ENUM_ITERATION(SpecialAvatarType, 2)
inline constexpr KeyedEnum<SpecialAvatarType, 2>::Texts kSpecialAvatarTypeKeys = {"key", "unknown"};
using SpecialAvatarTypeUtility = KeyedEnumUtility<SpecialAvatarType, 2, kSpecialAvatarTypeKeys>;

/** A preset avatar: its shape and colour keys, items of the avatar catalog. */
struct AvatarPreset {
    struct Key {
        static constexpr const char* shapeKey = "shapeKey";
        static constexpr const char* colorCode = "colorCode";
    };
    std::string shapeKey;
    std::string colorCode;

    void save(cereal::JSONOutputArchive& archive) const;
    /** "shapeKey", then "colorCode": the first missing or mistyped one ends the reading. */
    void load(cereal::JSONInputArchive& archive);
};

/** An avatar granted by the service rather than chosen from the presets. */
struct SpecialAvatar {
    struct Key {
        static constexpr const char* type = "type";
        static constexpr const char* name = "name";
        static constexpr const char* key = "key";
    };
    SpecialAvatarType type = SpecialAvatarType::key;
    std::string name;
    /** Only meaningful for a keyed avatar. */
    std::optional<std::string> key;

    /** "name"; then, unless the type is unknown, "type" and, for a keyed one with a key, "key". */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * "type" (a text that names no type reads as unknown), then "name": a missing one ends the reading;
     * then "key" for a keyed avatar only.
     */
    void load(cereal::JSONInputArchive& archive);
};

/** A profile's avatar: a preset shape and colour, a special avatar or a picture address. */
struct Avatar {
    struct Key {
        static constexpr const char* type = "type";
        static constexpr const char* preset = "preset";
        static constexpr const char* special = "special";
        static constexpr const char* url = "url";
    };
    std::optional<AvatarType> type{};
    std::optional<AvatarPreset> preset{};
    std::optional<SpecialAvatar> special{};
    std::optional<std::string> url{};

    /**
     * The avatar as a short text for usage events: a special avatar's key (empty for any special avatar
     * without one), "url" for one given by address, shapeKey "_" colorCode for a preset; otherwise empty.
     */
    std::string logKey() const;

    /** Each member only when present: "type" (when its text is not empty), "preset", "special", "url". */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * Four independent members, each absent when missing or mistyped. A "type" text that names no type
     * reads as preset; "preset" and "special" objects are present however little of them was readable.
     */
    void load(cereal::JSONInputArchive& archive);
    /** The record as one JSON object for the pages; "" when writing fails. */
    std::string jsonString() const;
};

}  // namespace VELTRANO
