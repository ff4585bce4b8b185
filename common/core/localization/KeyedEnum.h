#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The shared machinery of a closed vocabulary: an enumeration numbered from 0 whose members travel as
 * key texts. `Texts` is an array of the members' texts in member order; `value` finds a member by an
 * exact, case-sensitive text, `text` gives a member's text ("" for a number outside the enumeration),
 * `allCases` the one process-wide list of every member in order, filled once under its own mutex.
 * Any thread.
 */
template <typename Enum, std::size_t Count>
class KeyedEnum final {
public:
    using Texts = std::array<const char*, Count>;

    KeyedEnum() = delete;

    static std::optional<Enum> value(const Texts& texts, const std::string& text) {
        if (text.empty()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < Count; ++i) {
            if (text == texts[i]) {
                return static_cast<Enum>(i);
            }
        }
        return std::nullopt;
    }

    static std::string text(const Texts& texts, Enum member) {
        const auto index = static_cast<std::int64_t>(member);
        if (index < 0 || index >= static_cast<std::int64_t>(Count)) {
            return std::string();
        }
        return texts[static_cast<std::size_t>(index)];
    }

    static const std::vector<Enum>& allCases() {
        static std::mutex lock;
        static std::vector<Enum> cases;
        std::lock_guard<std::mutex> guard(lock);
        if (cases.empty()) {
            for (std::size_t i = 0; i < Count; ++i) {
                cases.push_back(static_cast<Enum>(i));
            }
        }
        return cases;
    }
};

}  // namespace VELTRANO

/**
 * Declares the iteration operations of a vocabulary inside its namespace: `begin` gives member 0,
 * `end` the member count, `++` advances, `*` yields the member, so that
 * `for (auto m = begin(Enum{}); m != end(Enum{}); ++m)` walks every member in order.
 */
#define VELTRANO_KEYED_ENUM_ITERATION(Enum, Count)                         \
    constexpr Enum begin(Enum) {                                           \
        return static_cast<Enum>(0);                                       \
    }                                                                      \
    constexpr Enum end(Enum) {                                             \
        return static_cast<Enum>(Count);                                   \
    }                                                                      \
    constexpr Enum& operator++(Enum& member) {                             \
        member = static_cast<Enum>(static_cast<std::int32_t>(member) + 1); \
        return member;                                                     \
    }                                                                      \
    constexpr Enum operator*(Enum member) {                                \
        return member;                                                     \
    }
