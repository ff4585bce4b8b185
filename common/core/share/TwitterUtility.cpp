/*
 * Builds the post in three steps: the template is split into literal pieces, the fixed text is
 * measured, and the two variable texts are cut until everything fits. Lengths are counted in UTF-8
 * characters, while cutting works on bytes through the size tables that the counting fills.
 * Nothing is kept between calls. The overload without a time only reads the clock and passes on to
 * the other.
 */
#include "TwitterUtility.h"

#include <utf8_util.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace VELTRANO {

namespace {

/** The template as literal pieces around its five conversions; none unless it is exactly s s d d d. */
std::optional<std::vector<std::string>> pieces(const std::string& tweet_template) {
    // A character array without a terminating zero, so sizeof gives 5, the number of conversions.
    static constexpr char kOrder[] = {'s', 's', 'd', 'd', 'd'};
    // Starts with one empty piece, so back() is valid from the first character; each conversion
    // opens another, which makes six in the end.
    std::vector<std::string> out(1);
    std::size_t conversions = 0;
    for (std::size_t i = 0; i < tweet_template.size(); ++i) {
        const char c = tweet_template[i];
        if (c != '%') {
            out.back() += c;
            continue;
        }
        if (i + 1 >= tweet_template.size()) {
            return std::nullopt;
        }
        const char kind = tweet_template[++i];
        if (kind == '%') {
            out.back() += '%';
        } else if (conversions < sizeof kOrder && kind == kOrder[conversions]) {
            ++conversions;
            out.emplace_back();
        } else {
            // Also reached by a sixth conversion, a wrong order or a width such as "%02d".
            return std::nullopt;
        }
    }
    if (conversions != sizeof kOrder) {
        return std::nullopt;
    }
    return out;
}

// Needs the six pieces from pieces(). Values are joined as plain text, so a percent sign in a name
// has no effect, and numbers are not padded: minute 5 appears as "5".
std::string expand(const std::vector<std::string>& literal, const std::string& first,
                   const std::string& second, const std::tm& now) {
    const std::string values[] = {first, second, std::to_string(now.tm_hour), std::to_string(now.tm_min),
                                  std::to_string(now.tm_sec)};
    std::string text = literal[0];
    for (std::size_t i = 0; i < 5; ++i) {
        text += values[i];
        text += literal[i + 1];
    }
    return text;
}

/** The first `count` characters of `text`, whose character sizes are `sizes`. */
std::string head(const std::string& text, std::size_t count, const std::vector<std::size_t>& sizes) {
    return text.substr(0, utf8_bsize_from_utflen(count, sizes));
}

}  // namespace

std::string TwitterUtility::buildTweet(const std::string& tweet_template, const std::string& first,
                                       const std::string& second, const std::string& link,
                                       const std::string& ellipsis, const std::tm& now) {
    const std::optional<std::vector<std::string>> literal = pieces(tweet_template);
    if (!literal) {
        return std::string();
    }
    std::vector<std::size_t> first_sizes;
    std::vector<std::size_t> second_sizes;
    const std::size_t a = utf8_strlen(first, &first_sizes);
    const std::size_t b = utf8_strlen(second, &second_sizes);
    // Taking the full counted length drops the bytes after the last counted character, even when
    // nothing needs shortening.
    std::string first_text = head(first, a, first_sizes);
    std::string second_text = head(second, b, second_sizes);
    // The fixed text with the real time, so the digits of the clock are counted too.
    const std::size_t t = utf8_strlen(expand(*literal, std::string(), std::string(), now));
    const std::size_t l = link.empty() ? 0 : 1 + utf8_strlen(link);
    const std::size_t e = utf8_strlen(ellipsis);
    // Besides rejecting a hopeless template, this keeps l at 140 or less, so the unsigned
    // subtraction below cannot wrap.
    if (t + l + e > kMaxCharacters) {
        return std::string();
    }
    const std::size_t budget = kMaxCharacters - l;
    // Example with t 20, a 30, b 100, l 24, e 1: budget is 116 and k is 4, so the first text keeps
    // 3 characters plus the ellipsis. That leaves room 92, the second keeps 91 plus its ellipsis,
    // and the post has 20 + 4 + 92 + 24 = 140.
    if (t + a + b > budget) {
        std::size_t total = t + a;
        // A text of three characters or fewer is left whole, since the cut has to leave three.
        if (a >= 4) {
            const std::size_t left_for_first = budget > b + t ? budget - (b + t) : 0;
            const std::size_t k = std::max(e + 3, left_for_first);
            if (k < a) {
                first_text = head(first, k - e, first_sizes) + ellipsis;
                total = t + k;
            }
        }
        const std::size_t room = budget > total ? budget - total : 0;
        if (room < b) {
            const std::size_t keep = room > e ? room - e : 0;
            second_text = head(second, keep, second_sizes) + ellipsis;
        }
    }
    std::string post = expand(*literal, first_text, second_text, now);
    if (!link.empty()) {
        post += " " + link;
    }
    // Only when the fixed text leaves less than two ellipses and three characters can the cut overrun.
    return utf8_strlen(post) <= kMaxCharacters ? post : std::string();
}

std::string TwitterUtility::buildTweet(const std::string& tweet_template, const std::string& first,
                                       const std::string& second, const std::string& link,
                                       const std::string& ellipsis) {
    const std::time_t clock = std::time(nullptr);
    std::tm now{};
    // localtime_r fills the caller's own struct, not a shared one; on failure the stamp becomes 0,
    // 0, 0.
    if (localtime_r(&clock, &now) == nullptr) {
        now = std::tm{};
    }
    return buildTweet(tweet_template, first, second, link, ellipsis, now);
}

}  // namespace VELTRANO
