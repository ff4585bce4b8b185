#include <ProfileDesign.h>
#include <TextPattern.h>
#include <TextValidator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

namespace {

using VELTRANO::TextValidator;

std::string threeByteCharacters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\xE3\x81\x82";  // one Japanese letter, three bytes
    }
    return text;
}

const std::regex& addressPattern() {
    static const std::regex pattern =
        *VELTRANO::TextPattern::compile(VELTRANO::Design::Profile::facebookUriPattern);
    return pattern;
}

/** One call of a form: no pattern is forms A and B, no minimum forms B and D. */
struct Case {
    const char* what;
    std::string text;
    const std::regex* pattern;
    std::optional<std::uint64_t> minimum;
    std::uint64_t maximum;
    std::int32_t expected;
};

std::int32_t run(const Case& c) {
    if (c.pattern == nullptr) {
        return c.minimum ? TextValidator::validate(c.text, *c.minimum, c.maximum)
                         : TextValidator::validate(c.text, c.maximum);
    }
    return c.minimum ? TextValidator::validate(c.text, *c.pattern, *c.minimum, c.maximum)
                     : TextValidator::validate(c.text, *c.pattern, c.maximum);
}

TEST(TextValidator, TheFourFormsCountBytesAndDecideTheLengthBeforeThePattern) {
    const std::regex three = *VELTRANO::TextPattern::compile("abc");
    const std::regex* address = &addressPattern();
    const std::string good = "https://www.facebook.com/lark";
    const std::string long_good = "https://facebook.com/" + std::string(513 - 21, 'x');
    const Case cases[] = {
        {"A: empty below minimum", "", nullptr, 1, 63, TextValidator::tooShort},
        {"A: 63 letters fit", std::string(63, 'a'), nullptr, 1, 63, TextValidator::valid},
        {"A: 64 letters too long", std::string(64, 'a'), nullptr, 1, 63, TextValidator::tooLong},
        {"A: 21 three-byte characters are 63 bytes", threeByteCharacters(21), nullptr, 1, 63,
         TextValidator::valid},
        {"A: 22 three-byte characters are 66 bytes", threeByteCharacters(22), nullptr, 1, 63,
         TextValidator::tooLong},
        {"A: minimum above maximum, empty text", "", nullptr, 5, 3, TextValidator::invalidRange},
        {"A: minimum above maximum, long text", std::string(10, 'a'), nullptr, 5, 3,
         TextValidator::invalidRange},
        {"A: one byte is the room name's least", "x", nullptr, 1, 127, TextValidator::valid},
        {"A: invalid UTF-8 counts its bytes", "\xFF\xFE\xC3", nullptr, 1, 3, TextValidator::valid},
        {"B: empty is valid", "", nullptr, std::nullopt, 32, TextValidator::valid},
        {"B: 32 bytes fit", std::string(32, 'a'), nullptr, std::nullopt, 32, TextValidator::valid},
        {"B: 33 bytes too long", std::string(33, 'a'), nullptr, std::nullopt, 32, TextValidator::tooLong},
        {"B: a megabyte is only too long", std::string(1 << 20, 'a'), nullptr, std::nullopt, 8192,
         TextValidator::tooLong},
        {"C: minimum above maximum before the pattern", "abc", &three, 5, 3, TextValidator::invalidRange},
        {"C: too long and not matching is too long", "zzzzzz", &three, 1, 5, TextValidator::tooLong},
        {"C: too short and not matching is too short", "", &three, 1, 5, TextValidator::tooShort},
        {"C: the whole text must match, not a part", "xabcx", &three, 1, 5, TextValidator::patternMismatch},
        {"C: an exact match", "abc", &three, 1, 5, TextValidator::valid},
        {"D: an address of the network", good, address, std::nullopt, 512, TextValidator::valid},
        {"D: the domain alone after the slash", "facebook.com/x", address, std::nullopt, 512,
         TextValidator::valid},
        {"D: an upper-case letter before the domain", "https://www.Facebook.com/lark", address, std::nullopt,
         512, TextValidator::patternMismatch},
        {"D: another character in place of the dot", "https://facebookxcom/lark", address, std::nullopt, 512,
         TextValidator::patternMismatch},
        {"D: nothing after the slash", "https://facebook.com/", address, std::nullopt, 512,
         TextValidator::patternMismatch},
        {"D: only a line break after the slash", "https://facebook.com/\n", address, std::nullopt, 512,
         TextValidator::patternMismatch},
        {"D: a matching address of 513 bytes", long_good, address, std::nullopt, 512, TextValidator::tooLong},
        {"D: a megabyte never reaches the pattern", std::string(1 << 20, 'a'), address, std::nullopt, 512,
         TextValidator::tooLong},
        {"D: invalid UTF-8 after the slash matches", "facebook.com/\xFF\xFE", address, std::nullopt, 512,
         TextValidator::valid},
    };
    ASSERT_EQ(long_good.size(), 513U);
    for (const Case& c : cases) {
        EXPECT_EQ(run(c), c.expected) << c.what;
    }
}

/**
 * An engine that gives up on long texts: its word-class test, which the engine asks at every word
 * boundary while matching, throws after a budget of questions, as an engine with a step limit would.
 */
struct GivingUpTraits : std::regex_traits<char> {
    static inline int budget = 0;
    bool isctype(char c, char_class_type type) const {
        if (--budget < 0) {
            throw std::runtime_error("match too complex");
        }
        return std::regex_traits<char>::isctype(c, type);
    }
};

TEST(TextValidator, AMalformedPatternIsRefusedWhenCompiled) {
    EXPECT_FALSE(VELTRANO::TextPattern::compile("(abc").has_value());
    EXPECT_TRUE(VELTRANO::TextPattern::compile(VELTRANO::Design::Profile::facebookUriPattern).has_value());
}

TEST(TextValidator, AnEngineThatGivesUpIsPatternErrorNeverAnException) {
    const std::basic_regex<char, GivingUpTraits> words("((?:\\b|\\B).)*", std::regex::ECMAScript);
    GivingUpTraits::budget = 100;
    EXPECT_EQ(TextValidator::validate(std::string(10, 'a'), words, 512), TextValidator::valid);
    GivingUpTraits::budget = 100;
    EXPECT_EQ(TextValidator::validate(std::string(400, 'a'), words, 512), TextValidator::patternError);
    GivingUpTraits::budget = 100;
    EXPECT_EQ(TextValidator::validate(std::string(400, 'a'), words, 1, 512), TextValidator::patternError);
}

}  // namespace
