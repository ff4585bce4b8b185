#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The places of the user interface that a tool page reports when the user reaches them. */
enum class Checkpoint : int32_t {
    autoProfileEditor = 0,
    lobby,
    roomViewer,
    myRooms,
    roomEditor,
    roomCompletion,
    reception,
    studio,
    miniStudio,
    roomConnection,
    users,
    profileViewer,
    myProfile,
    xLink,
    profileEditor,
    settingsDialog,
    audioSettings,
    generalSettings,
    environmentChecker,
    tutorials,
    tutorialProfile,
    tutorialLobby,
    tutorialRoomEditor,
    tutorialStudio,
    tutorialUsers,
    tutorialAudioSettings,
    tutorialEnvironmentChecker,
    accountSettings,
    blockUsersManager,
    autoTutorialWelcome,
    autoTutorialLobby,
    promotion,
    mission,
    openUri,
};

/** Range-for over every checkpoint: `for (Checkpoint c : Checkpoint{})` visits 0 to 33 in order. */
inline Checkpoint begin(Checkpoint) {
    return Checkpoint::autoProfileEditor;
}
inline Checkpoint end(Checkpoint) {
    return static_cast<Checkpoint>(34);
}
inline Checkpoint& operator++(Checkpoint& checkpoint) {
    checkpoint = static_cast<Checkpoint>(static_cast<int32_t>(checkpoint) + 1);
    return checkpoint;
}
inline Checkpoint operator*(Checkpoint checkpoint) {
    return checkpoint;
}

/** Checkpoints by their key texts (what pages send) and their usage-event action keys. Any thread. */
class CheckpointUtility final {
public:
    CheckpointUtility() = delete;

    /** The checkpoint whose key is exactly `key`; none for "" or an unknown key. */
    static std::optional<Checkpoint> value(const std::string& key);
    static bool contains(const std::string& key) { return value(key).has_value(); }
    /** "" for a value outside 0 to 33. */
    static std::string key(Checkpoint checkpoint);
    static std::string actionKey(Checkpoint checkpoint);
    /** All 34 in value order; one shared list. */
    static const std::vector<Checkpoint>& allCases();
};

}  // namespace VELTRANO
