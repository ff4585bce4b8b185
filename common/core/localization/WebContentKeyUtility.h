#pragma once

#include "WebContentKey.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `WebContentKey` ("eula", "privacyPolicy", "websiteTermsOfUse", "inquiry", "news",
 * "manual", "faq", "download", "accountManagement", "songReport"). Any thread. */
class WebContentKeyUtility final {
public:
    WebContentKeyUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<WebContentKey> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(WebContentKey member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<WebContentKey>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
