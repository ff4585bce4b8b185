#include "CountryUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<Country, 2>;
constexpr Vocabulary::Texts kKeys = {"JP", "KR"};

}  // namespace

std::optional<Country> CountryUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string CountryUtility::key(Country member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<Country>& CountryUtility::allCases() {
    return Vocabulary::allCases();
}

bool CountryUtility::contains(const std::string& text) {
    return value(text).has_value();
}

namespace {

constexpr Vocabulary::Texts kIdentityProviderCodes = {"hvid-jp", "hvid-kr"};

}  // namespace

std::string CountryUtility::identityProviderCode(Country country) {
    return Vocabulary::text(kIdentityProviderCodes, country);
}

std::optional<Country> CountryUtility::valueFromIdentityProviderCode(const std::string& text) {
    return Vocabulary::value(kIdentityProviderCodes, text);
}

}  // namespace VELTRANO
