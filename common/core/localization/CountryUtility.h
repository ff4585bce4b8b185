#pragma once

#include "Country.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `Country` ("JP", "KR"). Any thread. */
class CountryUtility final {
public:
    CountryUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<Country> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(Country member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<Country>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
    /** "hvid-jp" or "hvid-kr": the country's code at the identity provider; "" outside the enumeration. */
    static std::string identityProviderCode(Country country);
    /** The country whose identity-provider code equals `text` exactly; none otherwise. */
    static std::optional<Country> valueFromIdentityProviderCode(const std::string& text);
};

}  // namespace VELTRANO
