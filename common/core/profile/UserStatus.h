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

enum class UserState : std::int32_t {
    unknown = 0,
    online = 1,
};
VELTRANO_KEYED_ENUM_ITERATION(UserState, 2)
inline constexpr KeyedEnum<UserState, 2>::Texts kUserStateKeys = {"unknown", "online"};
using UserStateUtility = KeyedEnumUtility<UserState, 2, kUserStateKeys>;

enum class UserSubState : std::int32_t {
    unknown = 0,
    inRoom = 1,
};
VELTRANO_KEYED_ENUM_ITERATION(UserSubState, 2)
inline constexpr KeyedEnum<UserSubState, 2>::Texts kUserSubStateKeys = {"unknown", "inRoom"};
using UserSubStateUtility = KeyedEnumUtility<UserSubState, 2, kUserSubStateKeys>;

/** The room a user is in, as far as the service tells; one key set in both directions. */
struct RoomActivityStatus {
    struct Key {
        static constexpr const char* id = "roomId";
        static constexpr const char* name = "name";
        static constexpr const char* enterUnixTime = "enterTime";
        static constexpr const char* isLocked = "needPasswd";
        static constexpr const char* ownerUserId = "ownerUserId";
    };
    std::optional<std::string> id;
    std::optional<std::string> name;
    /** Passed through in whatever unit the service uses. */
    std::optional<std::int64_t> enterUnixTime;
    /** The room asks for a password. */
    std::optional<bool> isLocked;
    std::optional<std::string> ownerUserId;

    void save(cereal::JSONOutputArchive& archive) const;
    /** Each member on its own, absent when missing or mistyped. */
    void load(cereal::JSONInputArchive& archive);
};

/** Whether a user is online, and where. */
struct UserStatus {
    struct Key {
        static constexpr const char* state = "state";
        static constexpr const char* subState = "subState";
        static constexpr const char* roomActivityStatus = "roomActivityStatus";
        static constexpr const char* cloudRoomActivityStatus = "room";
        static constexpr const char* stateChangedTimestamp = "stateChangedTimestamp";
        static constexpr const char* cloudStateChangedTimestamp = "stateChangedAt";
    };
    UserState state = UserState::unknown;
    std::optional<UserSubState> subState;
    std::optional<RoomActivityStatus> roomActivityStatus;
    std::optional<std::int64_t> stateChangedTimestamp;

    /** "state" always; the rest when present ("subState" only when its text is not empty). */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * The web form: "state" must name a state, else the whole status keeps its defaults; then "subState"
     * (absent unless it names one), "room" and "stateChangedAt", each absent when missing.
     */
    void load(cereal::JSONInputArchive& archive);
    /** The pages' JSON of the status; "" when writing fails. */
    std::string jsonString() const;
};

}  // namespace VELTRANO
