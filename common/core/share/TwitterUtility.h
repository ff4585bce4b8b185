#pragma once

#include <ctime>
#include <string>

namespace VELTRANO {

/**
 * The text of a social-network post that advertises the user's room: a localised template with, in
 * this order, two texts and three integers ("%s %s %d %d %d"; "%%" for a percent sign), the link after
 * one blank. The post is at most 140 characters (UTF-8 characters) with its link: the first text is
 * shortened first (never below three of its own characters), then the second, each cut at a character
 * boundary and ended with the ellipsis. Pure; any thread.
 */
class TwitterUtility final {
public:
    TwitterUtility() = delete;

    static constexpr std::size_t kMaxCharacters = 140;

    /**
     * The post for `first` (the nickname), `second` (the room name), `link` and `ellipsis`, stamped with
     * the hour, minute and second of `now`. "" when the template is not exactly two "%s" followed by
     * three "%d" (besides "%%"), or when the fixed text, the link and the ellipses leave no room for a
     * post within the budget.
     * Each text loses an invalid or cut-off UTF-8 tail first.
     */
    static std::string buildTweet(const std::string& tweet_template, const std::string& first,
                                  const std::string& second, const std::string& link,
                                  const std::string& ellipsis, const std::tm& now);

    /** As above, stamped with the current local time. */
    static std::string buildTweet(const std::string& tweet_template, const std::string& first,
                                  const std::string& second, const std::string& link,
                                  const std::string& ellipsis);
};

}  // namespace VELTRANO
