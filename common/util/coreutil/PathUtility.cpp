#include "PathUtility.h"

#include "StringUtility.h"

namespace VELTRANO {

std::string PathUtility::combine(const std::string& first, const std::string& second, char separator) {
    return StringUtility::trimLast(first, separator, true) + separator +
           StringUtility::trimFirst(second, separator, true);
}

}  // namespace VELTRANO
