#include "ActivityTypeUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<ActivityType, 4>;
constexpr Vocabulary::Texts kKeys = {"createRoom", "enterRoom", "exitRoom", "connectUser"};

}  // namespace

std::optional<ActivityType> ActivityTypeUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string ActivityTypeUtility::key(ActivityType member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<ActivityType>& ActivityTypeUtility::allCases() {
    return Vocabulary::allCases();
}

bool ActivityTypeUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
