/*
 * Parses the text of command lines and of the expectations that commands can carry. `parseCommand`
 * splits a line into words, takes an optional instance prefix and the verb, then sorts the
 * remaining words into options and arguments. `Expectation::parse` turns a single word into a
 * subject, an operator and a value, which `holds` later compares with observed state. `parseInt32`
 * is the strict number reader that both share.
 */
#include "headless_command.h"

#include <charconv>
#include <limits>

namespace VELTRANO::Headless {

namespace {

// Splits at blanks. Quotes count only at the start of a word, so a"b c" gives the two words a"b
// and c". A closing quote ends the word even when no blank follows, and "" yields an empty word.
bool splitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || line[at] == '\n') {
            ++at;
            continue;
        }
        std::string word;
        if (line[at] == '"') {
            ++at;
            bool is_closed = false;
            while (at < line.size()) {
                const char c = line[at++];
                if (c == '"') {
                    is_closed = true;
                    break;
                }
                // A backslash escapes only a quote or another backslash; before any other
                // character it stays in the word as written.
                if (c == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) {
                    word += line[at++];
                } else {
                    word += c;
                }
            }
            if (!is_closed) {
                *error = "a quoted word is not closed";
                return false;
            }
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r' &&
                   line[at] != '\n') {
                word += line[at++];
            }
        }
        words->push_back(std::move(word));
    }
    return true;
}

}  // namespace

// Accepts a whole decimal number only: "12x", an empty text and a lone "+" all give nullopt.
std::optional<std::int32_t> parseInt32(const std::string& text) {
    // Parsed in 64 bits so that the range check below can see values just outside 32 bits:
    // 2147483648 is read and then refused, while -2147483648 passes.
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // `from_chars` does not accept a leading plus sign, so it is skipped here.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || ptr != end || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// On failure `out` is left untouched and `error` says why. A blank line or a comment succeeds with
// a default command, so callers must expect one without a verb.
bool parseCommand(const std::string& line, Command* out, std::string* error) {
    std::vector<std::string> words;
    if (!splitWords(line, &words, error)) {
        return false;
    }
    Command command;
    std::size_t at = 0;
    // Only a # that starts the first word makes a comment; further along the line it belongs to an
    // argument.
    if (words.empty() || words[0].front() == '#') {
        *out = command;
        return true;
    }
    if (words[0] == "@1" || words[0] == "@2") {
        // Instances are written from 1 but stored from 0, so @2 becomes 1. Without a prefix the
        // command keeps its default instance.
        command.instance = words[0] == "@2" ? 1 : 0;
        ++at;
    } else if (words[0].front() == '@') {
        *error = "unknown instance " + words[0] + " (@1 or @2)";
        return false;
    }
    if (at == words.size()) {
        *error = "no command after " + words[0];
        return false;
    }
    command.verb = words[at++];
    // Options may stand anywhere after the verb, and a repeated one overwrites the earlier value.
    // Unknown words starting with -- are not refused but become arguments.
    for (; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (word == "--force") {
            command.force = true;
            continue;
        }
        if (word == "--entity" || word == "--tx" || word == "--timeout") {
            if (at + 1 == words.size()) {
                *error = word + " needs a value";
                return false;
            }
            // The next word is taken as the value whatever it looks like, so "--entity --force"
            // sets the entity to "--force" and does not set the force flag.
            const std::string& value = words[++at];
            if (word == "--entity") {
                command.entity = value;
                continue;
            }
            const auto number = parseInt32(value);
            // A transaction id may be negative, a timeout may not.
            if (!number || (word == "--timeout" && *number < 0)) {
                *error = "bad value '" + value + "' for " + word;
                return false;
            }
            (word == "--tx" ? command.transaction_id : command.timeout_ms) = *number;
            continue;
        }
        command.args.push_back(word);
    }
    *out = std::move(command);
    return true;
}

// Never fails, since anything that is not a valid numeric form becomes a text comparison. For
// example, "view:>=2" expects a view state of at least 2, while ">=loud" expects exactly that
// text.
Expectation Expectation::parse(const std::string& word) {
    // The two-character operators must come first: if ">" were tried before ">=", ">=5" would
    // leave "=5", which is no number, and end up as a text.
    static const std::pair<const char*, Op> kOperators[] = {
        {">=", Op::at_least}, {"<=", Op::at_most}, {"!=", Op::not_equal}, {">", Op::above}, {"<", Op::below}};
    Expectation expectation;
    expectation.word = word;
    if (word.rfind("entity:", 0) == 0) {
        expectation.subject = Subject::entity;
        // Everything after the prefix is taken literally, even digits or operators; "entity:"
        // alone expects an empty entity.
        expectation.text = word.substr(7);
        return expectation;
    }
    std::string rest = word;
    if (word.rfind("view:", 0) == 0) {
        expectation.subject = Subject::view;
        rest = word.substr(5);
    }
    for (const auto& [prefix, op] : kOperators) {
        const std::string p(prefix);
        if (rest.rfind(p, 0) == 0) {
            expectation.op = op;
            rest = rest.substr(p.size());
            break;
        }
    }
    if (const auto number = parseInt32(rest)) {
        expectation.number = *number;
        return expectation;
    }
    // Not a number: the whole word is a text to compare.
    expectation.subject = Subject::text;
    // Undoes the subject and operator that may have been set above, and compares the full word,
    // including any "view:" or operator prefix.
    expectation.op = Op::equal;
    expectation.text = word;
    return expectation;
}

bool Expectation::holds(std::int64_t value, const std::string& widget_text, const std::string& entity,
                        int view_state) const {
    // Text and entity expectations are plain equality and ignore the operator; only the two
    // numeric subjects go on to the comparison below.
    switch (subject) {
        case Subject::text:
            return widget_text == text;
        case Subject::entity:
            return entity == text;
        case Subject::value:
        case Subject::view:
            break;
    }
    const std::int64_t have = subject == Subject::view ? view_state : value;
    switch (op) {
        case Op::equal:
            return have == number;
        case Op::not_equal:
            return have != number;
        case Op::at_least:
            return have >= number;
        case Op::at_most:
            return have <= number;
        case Op::above:
            return have > number;
        case Op::below:
            return have < number;
    }
    return false;
}

}  // namespace VELTRANO::Headless
