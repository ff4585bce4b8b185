#include "LockStatusUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<LockStatus, 2>;
constexpr Vocabulary::Texts kKeys = {"unlocked", "locked"};

}  // namespace

std::optional<LockStatus> LockStatusUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string LockStatusUtility::key(LockStatus member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<LockStatus>& LockStatusUtility::allCases() {
    return Vocabulary::allCases();
}

bool LockStatusUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
