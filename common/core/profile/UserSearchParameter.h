#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** A keyword search of users, one page of it. */
struct UserSearchParameter {
    std::string keywords;
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
};

/** The recommended users, at most `limit` of them. */
struct RecommendedUserSearchParameter {
    std::int64_t limit = 0;
};

/** Why a user is reported. */
enum class ReportReason : std::int32_t {
    sexualContent = 0,
    violenceIllegalActs = 1,
    defamation = 2,
    harassment = 3,
    privacyViolation = 4,
    impersonation = 5,
    other = 6,
    none = 7,
};

/** The service's keys of `ReportReason`. Any thread. */
class ReportReasonUtility final {
public:
    static constexpr std::int32_t count = 7;

    ReportReasonUtility() = delete;
    /** The pages' keys: "sexualContent" ... "impersonation", "other"; "" for none and any value outside. */
    static std::string key(ReportReason reason) {
        static constexpr const char* kKeys[] = {"sexualContent", "violenceIllegalActs", "defamation",
                                                "harassment",    "privacyViolation",    "impersonation",
                                                "other"};
        const auto index = static_cast<std::int32_t>(reason);
        return index >= 0 && index < count ? kKeys[index] : std::string();
    }
    /** The reason of a page key (exact match); none for any other text. */
    static ReportReason value(const std::string& key_text) {
        for (std::int32_t index = 0; index < count; ++index) {
            if (key(static_cast<ReportReason>(index)) == key_text) {
                return static_cast<ReportReason>(index);
            }
        }
        return ReportReason::none;
    }
    /** "SEXUAL_CONTENT" ... "IMPERSONATION", "other"; "" for none and any value outside. */
    static std::string cloudKey(ReportReason reason) {
        static constexpr const char* kKeys[] = {"SEXUAL_CONTENT", "VIOLENCE_ILLEGAL_ACTS", "DEFAMATION",
                                                "HARASSMENT",     "PRIVACY_VIOLATION",     "IMPERSONATION",
                                                "other"};
        const auto index = static_cast<std::int32_t>(reason);
        return index >= 0 && index < 7 ? kKeys[index] : std::string();
    }
};

/** A report of a user to the service. */
struct ReportParameter {
    struct Key {
        static constexpr const char* userId = "userId";
        static constexpr const char* reason = "reason";
        static constexpr const char* details = "details";
    };
    std::string userId;
    ReportReason reason = ReportReason::none;
    std::optional<std::string> details;
};

}  // namespace VELTRANO
