/*
 * Parses option values strictly: text that is not wholly a number in range is refused, and the
 * output is written only on success.
 */
#include "option_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace VELTRANO::MemberWiring {

bool parseNumber(const std::string& text, double minimum, double maximum, double* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtod() sets errno on a range error but never clears it, so an older error would otherwise
    // refuse a good value.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // `end` catches trailing text such as "12ms". NaN compares false with both bounds, so only
    // isfinite() refuses it.
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(value) || value < minimum ||
        value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

bool parseInteger(const std::string& text, uint32_t minimum, uint32_t maximum, uint32_t* out) {
    double value = 0;
    // "1e3" passes as 1000 and "2.5" fails. A double holds every uint32_t exactly, so the cast
    // loses nothing.
    if (!parseNumber(text, minimum, maximum, &value) || value != std::floor(value)) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace VELTRANO::MemberWiring
