/*
 * Turns web content members into key texts and back, with one table serving both directions.
 */
#include "WebContentKeyUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<WebContentKey, 10>;
// Read row by row: "news" ends the first row at index 4 and "manual" starts the second at 5. An
// entry left out would put a null pointer at the end of the array.
constexpr Vocabulary::Texts kKeys = {
    "eula",   "privacyPolicy", "websiteTermsOfUse", "inquiry",           "news",
    "manual", "faq",           "download",          "accountManagement", "songReport"};

}  // namespace

std::optional<WebContentKey> WebContentKeyUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string WebContentKeyUtility::key(WebContentKey member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<WebContentKey>& WebContentKeyUtility::allCases() {
    return Vocabulary::allCases();
}

bool WebContentKeyUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
