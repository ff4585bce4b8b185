#pragma once

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** A tool window's content frame in the shell's window coordinates; each member optional. */
struct ContentFrame {
    std::optional<int64_t> x;
    std::optional<int64_t> y;
    std::optional<int64_t> width;
    std::optional<int64_t> height;

    bool isEmpty() const { return !x && !y && !width && !height; }
    bool operator==(const ContentFrame&) const = default;

    /** Writes the present members. */
    void save(cereal::JSONOutputArchive& archive) const;

    /** A frame from a JSON object's text (non-integer members stay absent); none when not a JSON object. */
    static std::optional<ContentFrame> fromJson(const std::string& text);
};

/** The shell's window presentation cases, stored as they come. */
using WindowPresentationState = int32_t;

/** What the toolbox knows of one tool's window. `isPresented` is not persisted. */
struct WindowStatus {
    static constexpr WindowPresentationState kHighestPresentationState = 4;

    ContentFrame lastContentFrame;
    WindowPresentationState lastPresentationState = 0;
    bool isPresented = false;
    bool isPinned = false;
    bool isFloating = false;

    bool operator==(const WindowStatus&) const = default;

    /** "lastContentFrame", "lastPresentationState", "isPinned", "isFloating", in that order. */
    void save(cereal::JSONOutputArchive& archive) const;

    /** The persisted text (see `save`). */
    std::string jsonText() const;

    /**
     * A status read from its persisted text, starting from the default: the frame, then "isPinned" and
     * "isFloating"; a missing frame or a missing or non-boolean flag stops the reading there (the rest
     * keeps its default); "lastPresentationState" is read last and anything outside 0 to 4 reads 0.
     * None when the text is not a JSON object.
     */
    static std::optional<WindowStatus> fromJson(const std::string& text);
};

}  // namespace VELTRANO
