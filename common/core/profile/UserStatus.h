#pragma once

#include <KeyedEnum.h>

#include <cstdint>
#include <optional>
#include <string>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

enum class UserState : std::int32_t {
    unknown = 0,
    online = 1,
};

class UserStateUtility final {
public:
    UserStateUtility() = delete;
    static std::string key(UserState state) { return Vocabulary::text(kKeys, state); }
    static std::optional<UserState> value(const std::string& text) { return Vocabulary::value(kKeys, text); }

private:
    using Vocabulary = KeyedEnum<UserState, 2>;
    static constexpr Vocabulary::Texts kKeys = {"unknown", "online"};
};

enum class UserSubState : std::int32_t {
    unknown = 0,
    inRoom = 1,
};

class UserSubStateUtility final {
public:
    UserSubStateUtility() = delete;
    static std::string key(UserSubState state) { return Vocabulary::text(kKeys, state); }
    static std::optional<UserSubState> value(const std::string& text) {
        return Vocabulary::value(kKeys, text);
    }

private:
    using Vocabulary = KeyedEnum<UserSubState, 2>;
    static constexpr Vocabulary::Texts kKeys = {"unknown", "inRoom"};
};

/** The room a user is in, as far as the service tells. */
struct RoomActivityStatus {
    /** JSON "roomId". */
    std::optional<std::string> id;
    std::optional<std::string> name;
    /** JSON "enterTime". */
    std::optional<std::int64_t> enterUnixTime;
    /** JSON "needPasswd". */
    std::optional<bool> isLocked;
    std::optional<std::string> ownerUserId;

    void save(cereal::JSONOutputArchive& archive) const;
};

/** Whether a user is online, and where. */
struct UserStatus {
    UserState state = UserState::unknown;
    std::optional<UserSubState> subState;
    std::optional<RoomActivityStatus> roomActivityStatus;
    std::optional<std::int64_t> stateChangedTimestamp;

    /** "state" always; the rest when present ("subState" only when its key is not empty). */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
