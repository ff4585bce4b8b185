#pragma once

#include <KeyedEnum.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** Who may find a room: "private" (0) or "public" (1). (The words themselves are C++ keywords.) */
enum class RoomVisibility : std::int32_t {
    privateRoom = 0,
    publicRoom = 1,
};

/** The visibilities' key texts. Any thread. */
class RoomVisibilityUtility final {
public:
    RoomVisibilityUtility() = delete;

    /** "private" or "public"; "" for any other value. */
    static std::string key(RoomVisibility visibility) { return Vocabulary::text(kKeys, visibility); }
    /** The visibility of an exact key; none for any other text. */
    static std::optional<RoomVisibility> value(const std::string& text) {
        return Vocabulary::value(kKeys, text);
    }

private:
    using Vocabulary = KeyedEnum<RoomVisibility, 2>;
    static constexpr Vocabulary::Texts kKeys = {"private", "public"};
};

}  // namespace VELTRANO
