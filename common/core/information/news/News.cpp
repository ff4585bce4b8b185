#include "News.h"

#include "InformationJson.h"

#include <LenientJson.h>

namespace VELTRANO {

void NewsItem::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, "id", id) || !TranslationContainer::loadMember(archive, Key::title, title) ||
        !lenient::read(archive, "validFrom", validFrom) ||
        !lenient::read(archive, "validUntil", validUntil)) {
        return;
    }
    if (TranslationContainer::loadMember(archive, Key::description, description)) {
        lenient::read(archive, "link", link);
    }
    information::loadIdentityProviderCountries(archive, Key::targetIdps, availableCountries);
}

void NewsItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id), cereal::make_nvp("validFrom", validFrom),
            cereal::make_nvp("validUntil", validUntil));
    TranslationContainer::saveMember(archive, Key::title, title);
    TranslationContainer::saveMember(archive, Key::description, description);
    archive(cereal::make_nvp("link", link));
    information::saveCountryKeys(archive, Key::availableCountries, availableCountries);
}

void News::load(cereal::JSONInputArchive& archive) {
    information::loadListed(archive, *this, Key::cloudItems);
}

void News::save(cereal::JSONOutputArchive& archive) const {
    information::saveListed(archive, *this);
}

}  // namespace VELTRANO
