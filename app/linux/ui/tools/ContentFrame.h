#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO2 {

/** A tool window's last content frame as the core keeps it for the shell; every member optional. */
struct ContentFrame {
    std::optional<std::int64_t> x;
    std::optional<std::int64_t> y;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;

    /**
     * The frame of a JSON object's text; a member may be absent or null (none) or a whole number. None
     * when the text is no object or a member holds anything else (1.5, a text, a number beyond 64 bits).
     */
    static std::optional<ContentFrame> decode(const std::string& text);

    /** Compact JSON of the present members only ("{}" when none is). */
    std::string encode() const;

    bool operator==(const ContentFrame&) const = default;
};

/** The shell writes 0 (the window was closed) and 1 (it was open); 1 to 4 all read as open. */
using WindowPresentationState = std::int32_t;
inline constexpr WindowPresentationState kWindowWasClosed = 0;
inline constexpr WindowPresentationState kWindowWasOpen = 1;
inline constexpr WindowPresentationState kHighestPresentationState = 4;

/** What the toolbox reports of one tool's window; made on every read, never stored by the shell. */
struct WindowStatus {
    std::optional<ContentFrame> lastContentFrame;
    bool isPinned = false;
    bool isFloating = false;
    WindowPresentationState lastPresentationState = kWindowWasClosed;

    bool wasOpen() const {
        return lastPresentationState >= kWindowWasOpen && lastPresentationState <= kHighestPresentationState;
    }
};

}  // namespace VELTRANO2
