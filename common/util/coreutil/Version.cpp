#include "Version.h"

#include <cerrno>
#include <cstdlib>

namespace VELTRANO {

namespace {

// strtoll's reading: leading blanks, an optional sign, digits up to the first non-digit.
std::optional<int64_t> parsePiece(const std::string& piece) {
    const char* begin = piece.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

// Fills the numbers piece by piece; false when a present piece holds no number.
bool parseInto(const std::string& text, int64_t (&numbers)[3]) {
    std::string::size_type start = 0;
    for (int index = 0; index < 3; ++index) {
        const std::string::size_type dot = text.find('.', start);
        const std::string piece =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const std::optional<int64_t> value = parsePiece(piece);
        if (!value) {
            return false;
        }
        numbers[index] = *value;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return true;
}

}  // namespace

Version::Version(const std::string& text) {
    int64_t numbers[3] = {0, 0, 0};
    parseInto(text, numbers);
    m_major = numbers[0];
    m_minor = numbers[1];
    m_patch = numbers[2];
}

std::optional<Version> Version::valueOrNull(const std::string& text) {
    int64_t numbers[3] = {0, 0, 0};
    if (text.empty() || !parseInto(text, numbers)) {
        return std::nullopt;
    }
    return Version(numbers[0], numbers[1], numbers[2]);
}

std::string Version::string() const {
    return std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_patch);
}

}  // namespace VELTRANO
