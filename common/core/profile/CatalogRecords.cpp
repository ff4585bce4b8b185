#include "AvatarCatalog.h"
#include "RecordJson.h"

#include <CountryUtility.h>
#include <JsonSerializer.h>

namespace VELTRANO {

namespace {

template <typename Item>
bool readItems(cereal::JSONInputArchive& archive, const char* name, std::vector<Item>& items) {
    return lenient::readObjects(archive, name, items,
                                [](cereal::JSONInputArchive& in, Item& item) { item.load(in); });
}

}  // namespace

void AvatarCatalog::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::type, type));
    record_json::writeObjects(archive, Key::shapeKeys, shapeKeys);
    record_json::writeObjects(archive, Key::colorCodes, colorCodes);
    archive(cereal::make_nvp(Key::version, version), cereal::make_nvp(Key::baseImageUrl, baseImageUrl));
}

void AvatarCatalog::load(cereal::JSONInputArchive& archive) {
    (void)(lenient::read(archive, Key::type, type) && readItems(archive, Key::shapeKeys, shapeKeys) &&
           readItems(archive, Key::colorCodes, colorCodes) && lenient::read(archive, Key::version, version) &&
           lenient::read(archive, Key::baseImageUrl, baseImageUrl));
}

std::string AvatarCatalog::jsonString() const {
    return JsonSerializer::serialize(*this);
}

std::vector<Country> SpecialAvatarMeta::allCountries() {
    return CountryUtility::allCases();
}

void SpecialAvatarMeta::save(cereal::JSONOutputArchive& archive) const {
    std::vector<std::string> keys;
    for (const Country country : availableCountries) {
        if (std::string key = CountryUtility::key(country); !key.empty()) {
            keys.push_back(std::move(key));
        }
    }
    archive(cereal::make_nvp(Key::availableCountries, keys));
}

void SpecialAvatarMeta::load(cereal::JSONInputArchive& archive) {
    std::vector<std::string> codes;
    if (!record_json::readTexts(archive, Key::availableIdps, codes)) {
        availableCountries = allCountries();
        return;
    }
    availableCountries.clear();
    for (const std::string& code : codes) {
        if (const std::optional<Country> country = CountryUtility::valueFromIdentityProviderCode(code)) {
            availableCountries.push_back(*country);
        }
    }
}

void SpecialAvatarItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::type, type), cereal::make_nvp(Key::name, name));
    record_json::writeObjects(archive, Key::items, items);
    record_json::writeObject(archive, Key::meta, meta);
    archive(cereal::make_nvp(Key::version, version));
}

void SpecialAvatarItem::load(cereal::JSONInputArchive& archive) {
    (void)(lenient::read(archive, Key::type, type) && lenient::read(archive, Key::name, name) &&
           readItems(archive, Key::items, items) && record_json::readObject(archive, Key::meta, meta) &&
           lenient::read(archive, Key::version, version));
}

void SpecialAvatarCatalog::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::type, type));
    record_json::writeObjects(archive, Key::items, items);
    archive(cereal::make_nvp(Key::issuedAt, issuedAt));
}

void SpecialAvatarCatalog::load(cereal::JSONInputArchive& archive) {
    (void)(lenient::read(archive, Key::type, type) && readItems(archive, Key::items, items) &&
           lenient::read(archive, Key::issuedAt, issuedAt));
}

std::string SpecialAvatarCatalog::jsonString() const {
    return JsonSerializer::serialize(*this);
}

}  // namespace VELTRANO
