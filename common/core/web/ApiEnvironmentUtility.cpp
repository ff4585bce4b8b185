#include "ApiEnvironmentUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<ApiEnvironment, 3>;
constexpr Vocabulary::Texts kKeys = {"prod", "stg", "beta"};

}  // namespace

std::optional<ApiEnvironment> ApiEnvironmentUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string ApiEnvironmentUtility::key(ApiEnvironment member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<ApiEnvironment>& ApiEnvironmentUtility::allCases() {
    return Vocabulary::allCases();
}

bool ApiEnvironmentUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
