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
    information::loadListed(archive, *this, Key::cloudItems);
}

void Ads::save(cereal::JSONOutputArchive& archive) const {
    information::saveListed(archive, *this);
}

void Ads::sortForDisplay() {
    std::stable_sort(items.begin(), items.end(), [](const AdsItem& a, const AdsItem& b) {
        return a.displayIndex != AdsItem::kNoIndex &&
               (b.displayIndex == AdsItem::kNoIndex || a.displayIndex < b.displayIndex);
    });
}

}  // namespace VELTRANO
