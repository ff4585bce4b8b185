#pragma once

#include <string>
#include <vector>

namespace VELTRANO {

/** Splitting, joining and trimming of byte texts. Stateless; any thread. */
class StringUtility final {
public:
    StringUtility() = delete;

    /**
     * The parts between separators, in order. Without `skip_empty` every part stays, so an empty text or
     * one ending in the separator gives a last empty part; with it empty parts are left out.
     */
    static std::vector<std::string> split(const std::string& text, char separator, bool skip_empty);

    /** At most two parts: before the first separator and the rest; the whole text without a separator. */
    static std::vector<std::string> splitFirst(const std::string& text, char separator, bool skip_empty);

    /** The texts with `separator` between each two; empty for an empty list. */
    static std::string concatenate(const std::vector<std::string>& texts, const std::string& separator);

    /** Removes one leading `mark`, or every leading one with `all`. */
    static std::string trimFirst(const std::string& text, char mark, bool all);

    /** Removes one trailing `mark`, or every trailing one with `all`. */
    static std::string trimLast(const std::string& text, char mark, bool all);

    /** `trimFirst`, then `trimLast`. */
    static std::string trim(const std::string& text, char mark, bool all);
};

}  // namespace VELTRANO
