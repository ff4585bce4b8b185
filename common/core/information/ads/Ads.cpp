#include "Ads.h"

#include <InformationJson.h>
#include <LenientJson.h>

#include <algorithm>

namespace VELTRANO {

void AdsItem::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, "id", id) || !TranslationContainer::loadMember(archive, Key::title, title) ||
        !lenient::read(archive, "validFrom", validFrom) ||
        !lenient::read(archive, "validUntil", validUntil)) {
        return;
    }
    if (lenient::read(archive, "link", link)) {
        lenient::read(archive, "imageLink", imageLink);
    }
    lenient::read(archive, "displayIndex", displayIndex);
    information::loadIdentityProviderCountries(archive, Key::targetIdps, availableCountries);
}

void AdsItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id), cereal::make_nvp("validFrom", validFrom),
            cereal::make_nvp("validUntil", validUntil));
    TranslationContainer::saveMember(archive, Key::title, title);
    archive(cereal::make_nvp("link", link), cereal::make_nvp("imageLink", imageLink),
            cereal::make_nvp("displayIndex", displayIndex));
    information::saveCountryKeys(archive, Key::availableCountries, availableCountries);
}

void Ads::load(cereal::JSONInputArchive& archive) {
    (void)(lenient::read(archive, "type", type) && lenient::read(archive, "about", about) &&
           information::loadItems(archive, Key::cloudItems, items) &&
           lenient::read(archive, Key::issuedAt, issuedAt));
    fetchedAt = InformationClock::system()->now();
}

void Ads::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("type", type), cereal::make_nvp("about", about));
    information::saveItems(archive, Key::items, items);
    archive(cereal::make_nvp(Key::issuedAt, issuedAt));
}

void Ads::sortForDisplay() {
    std::stable_sort(items.begin(), items.end(), [](const AdsItem& a, const AdsItem& b) {
        return a.displayIndex != AdsItem::kNoIndex &&
               (b.displayIndex == AdsItem::kNoIndex || a.displayIndex < b.displayIndex);
    });
}

}  // namespace VELTRANO
