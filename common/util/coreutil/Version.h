#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** A three-part version number (major.minor.patch). A value type; 0.0.0 when built from nothing. */
class Version final {
public:
    Version() = default;
    Version(int64_t major, int64_t minor, int64_t patch) : m_major(major), m_minor(minor), m_patch(patch) {}

    /**
     * Parses up to three "."-separated decimal pieces (later pieces are ignored). Never fails: the
     * first piece that holds no number, or one out of range, leaves it and the later numbers 0.
     */
    explicit Version(const std::string& text);

    /** The parsed version, or none when the text is empty or any present piece is not a number. */
    static std::optional<Version> valueOrNull(const std::string& text);

    /** "major.minor.patch" in decimal, signs kept. */
    std::string string() const;

    int64_t major() const { return m_major; }
    int64_t minor() const { return m_minor; }
    int64_t patch() const { return m_patch; }

    /** Ordered by major, then minor, then patch. */
    auto operator<=>(const Version&) const = default;

private:
    int64_t m_major = 0;
    int64_t m_minor = 0;
    int64_t m_patch = 0;
};

}  // namespace VELTRANO
