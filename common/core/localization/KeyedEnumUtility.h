#pragma once

#include <KeyedEnum.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The utility of a closed vocabulary: `value` finds a member by its exact, case-sensitive key (none for
 * an empty or unknown text), `key` gives a member's key ("" outside the enumeration), `allCases` the
 * one process-wide list of members in order, `contains` whether a text is a key. Any thread.
 */
template <typename Enum, std::size_t Count, const std::array<const char*, Count>& Keys>
class KeyedEnumUtility final {
public:
    KeyedEnumUtility() = delete;

    static std::optional<Enum> value(const std::string& text) { return Vocabulary::value(Keys, text); }
    static std::string key(Enum member) { return Vocabulary::text(Keys, member); }
    static const std::vector<Enum>& allCases() { return Vocabulary::allCases(); }
    static bool contains(const std::string& text) { return value(text).has_value(); }

private:
    using Vocabulary = KeyedEnum<Enum, Count>;
};

}  // namespace VELTRANO
