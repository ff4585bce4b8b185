#pragma once

// One line of the command language: "@N verb args... [--entity E] [--tx N] [--force] [--timeout MS]".
// Words are separated by blanks; a word in double quotes may hold blanks, \" and \\.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::Headless {

struct Command {
    /** 0 for @1 (the default), 1 for @2. */
    std::size_t instance = 0;
    /** Empty for a blank line or a comment ("#"). */
    std::string verb;
    std::vector<std::string> args;
    std::optional<std::string> entity;
    std::optional<std::int32_t> transaction_id;
    bool force = false;
    std::optional<std::int32_t> timeout_ms;
};

/** Splits and checks one line; false with the reason in *error. */
bool parseCommand(const std::string& line, Command* out, std::string* error);

/** A whole decimal integer (optional sign) that fits 32 bits. */
std::optional<std::int32_t> parseInt32(const std::string& text);

/**
 * What `expect` compares a widget with: its value under an operator ("5", ">=2", "!=0"), its text (any
 * word that is not a number), its entity id ("entity:ID", "entity:" for none) or its view state
 * ("view:N", which takes the operators too).
 */
struct Expectation {
    enum class Op { equal, not_equal, at_least, at_most, above, below };
    enum class Subject { value, text, entity, view };
    Subject subject = Subject::value;
    Op op = Op::equal;
    std::int64_t number = 0;
    std::string text;
    std::string word;

    static Expectation parse(const std::string& word);
    bool holds(std::int64_t value, const std::string& widget_text, const std::string& entity,
               int view_state) const;
};

}  // namespace VELTRANO::Headless
