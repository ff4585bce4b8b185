#include "StandinCoreManagers.h"

#include "StandinActivityController.h"
#include "StandinManagers.h"
#include "StandinProfile.h"
#include "StandinReception.h"
#include "StandinStudioManager.h"

namespace VELTRANO::CoreStandin {

CoreContext::Collaborators::Managers standinManagerMakers(const std::shared_ptr<StandinJournal>& journal,
                                                          const std::shared_ptr<StandinCoreManagers>& made,
                                                          bool with_activity) {
    CoreContext::Collaborators::Managers makers;
    makers.profile = [journal, made]() -> std::shared_ptr<IProfileManager> {
        made->profile = std::make_shared<StandinProfile>(journal);
        return made->profile;
    };
    makers.lobby = [journal]() { return std::make_shared<StandinLobby>(journal); };
    makers.room_editor = [journal]() { return std::make_shared<StandinRoomEditor>(journal, "RoomEditor"); };
    makers.entry_history = [journal](const RoomEntryHistoryConfig& config) {
        return std::make_shared<StandinRoomEntryHistory>(journal, config);
    };
    makers.reception = [journal, made]() -> std::shared_ptr<IReception> {
        made->reception = std::make_shared<StandinReception>(journal);
        return made->reception;
    };
    makers.community = [journal]() { return std::make_shared<StandinCommunity>(journal, "Community"); };
    makers.chat = [journal]() { return std::make_shared<StandinChatController>(journal, "ChatController"); };
    makers.studio = [journal, made]() -> std::shared_ptr<IStudioManager> {
        made->studio = std::make_shared<StandinStudioManager>(nullptr, journal);
        return made->studio;
    };
    makers.news = [journal](const NewsProvider::Config& config) {
        return std::make_shared<StandinNewsProvider>(journal, config);
    };
    makers.ads = [journal](const AdsProvider::Config& config) {
        return std::make_shared<StandinAdsProvider>(journal, config);
    };
    // Without the flag `makers.activity` keeps its default value and these makers never set
    // `made->activity`.
    if (with_activity) {
        makers.activity = [journal,
                           made](std::uint64_t interval_ms) -> std::shared_ptr<ActivityControllerDelegate> {
            // Writes to the journal directly, so here the journal must not be null. An interval of
            // 5000 gives "ActivityController.made 5000", under the same prefix as the later
            // signals.
            journal->write("ActivityController.made " + std::to_string(interval_ms));
            made->activity = std::make_shared<StandinActivityController>(journal);
            return made->activity;
        };
    }
    return makers;
}

}  // namespace VELTRANO::CoreStandin
