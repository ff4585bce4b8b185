/*
 * Reads a mission status from the web body's keys and writes it under the pages' keys.
 */
#include "PromotionStatus.h"

#include <InformationJson.h>
#include <LenientJson.h>

namespace VELTRANO {

void PromotionStatus::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, Key::cloudId, id)) {
        return;
    }
    // If the missions cannot be read, the id stays set but the time stays zero.
    if (information::loadItems(archive, Key::cloudItems, missionProgressionItems)) {
        fetchedAt = InformationClock::system()->now();
    }
}

void PromotionStatus::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id));
    information::saveItems(archive, Key::missionProgressionItems, missionProgressionItems);
    archive(cereal::make_nvp("isLoading", isLoading));
}

}  // namespace VELTRANO
