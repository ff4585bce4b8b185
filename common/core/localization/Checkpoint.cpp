#include "Checkpoint.h"

#include <array>
#include <mutex>

namespace VELTRANO {

namespace {

struct Names {
    const char* key;
    const char* action_key;
};

constexpr std::array<Names, 34> kNames = {{
    {"autoProfileEditor", "checkpoint_auto_profile_editor"},
    {"lobby", "checkpoint_lobby"},
    {"roomViewer", "checkpoint_room_viewer"},
    {"myRooms", "checkpoint_my_rooms"},
    {"roomEditor", "checkpoint_room_editor"},
    {"roomCompletion", "checkpoint_room_completion"},
    {"reception", "checkpoint_reception"},
    {"studio", "checkpoint_studio"},
    {"miniStudio", "checkpoint_mini_studio"},
    {"roomConnection", "checkpoint_room_connection"},
    {"users", "checkpoint_users"},
    {"profileViewer", "checkpoint_profile_viewer"},
    {"myProfile", "checkpoint_my_profile"},
    {"xLink", "checkpoint_x_link"},
    {"profileEditor", "checkpoint_profile_editor"},
    {"settingsDialog", "checkpoint_settings_dialog"},
    {"audioSettings", "checkpoint_audio_settings"},
    {"generalSettings", "checkpoint_general_settings"},
    {"environmentChecker", "checkpoint_environmentChecker"},
    {"tutorials", "checkpoint_tutorials"},
    {"tutorialProfile", "checkpoint_tutorial_profile"},
    {"tutorialLobby", "checkpoint_tutorial_lobby"},
    {"tutorialRoomEditor", "checkpoint_tutorialRoomEditor"},
    {"tutorialStudio", "checkpoint_tutorial_studio"},
    {"tutorialUsers", "checkpoint_tutorial_users"},
    {"tutorialAudioSettings", "checkpoint_tutorial_audio_settings"},
    {"tutorialEnvironmentChecker", "checkpoint_tutorial_environment_checker"},
    {"accountSettings", "checkpoint_account_settings"},
    {"blockUsersManager", "checkpoint_block_users_manager"},
    {"autoTutorialWelcome", "checkpoint_auto_tutorial_welcome"},
    {"autoTutorialLobby", "checkpoint_auto_tutorial_lobby"},
    {"promotion", "checkpoint_promotion"},
    {"mission", "checkpoint_mission"},
    {"openUri", "checkpoint_open_uri"},
}};

const Names* names(Checkpoint checkpoint) {
    const auto index = static_cast<int32_t>(checkpoint);
    return index >= 0 && index < static_cast<int32_t>(kNames.size())
               ? &kNames[static_cast<std::size_t>(index)]
               : nullptr;
}

}  // namespace

std::optional<Checkpoint> CheckpointUtility::value(const std::string& key) {
    if (key.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (key == kNames[i].key) {
            return static_cast<Checkpoint>(i);
        }
    }
    return std::nullopt;
}

std::string CheckpointUtility::key(Checkpoint checkpoint) {
    const Names* found = names(checkpoint);
    return found != nullptr ? found->key : "";
}

std::string CheckpointUtility::actionKey(Checkpoint checkpoint) {
    const Names* found = names(checkpoint);
    return found != nullptr ? found->action_key : "";
}

const std::vector<Checkpoint>& CheckpointUtility::allCases() {
    static std::mutex mutex;
    static std::vector<Checkpoint> cases;
    std::lock_guard<std::mutex> lock(mutex);
    if (cases.empty()) {
        for (Checkpoint checkpoint : Checkpoint{}) {
            cases.push_back(checkpoint);
        }
    }
    return cases;
}

}  // namespace VELTRANO
