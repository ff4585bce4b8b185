#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** What a signal to the web service reports: the member's presence or a feature used. */
enum class ActivitySignalType : std::int32_t {
    presence = 0,
    recording = 1,
    metronome = 2,
    audioPlayer = 3,
};

/** Key texts (pages) and cloud keys (the service) of `ActivitySignalType`. Any thread. */
class ActivitySignalTypeUtility final {
public:
    ActivitySignalTypeUtility() = delete;
    /** "presence", "recording", "metronome", "audioPlayer"; "" outside the vocabulary. */
    static std::string key(ActivitySignalType type) {
        const auto index = static_cast<std::int32_t>(type);
        return index >= 0 && index < 4 ? kKeys[index] : std::string();
    }
    /** The type whose key text is `text`, exactly; none for any other text. */
    static std::optional<ActivitySignalType> value(const std::string& text) {
        for (std::int32_t i = 0; i < 4; ++i) {
            if (text == kKeys[i]) {
                return static_cast<ActivitySignalType>(i);
            }
        }
        return std::nullopt;
    }
    /** "usedRecording", "usedMetronome", "playedAudio"; "" for presence and outside the vocabulary. */
    static std::string cloudKey(ActivitySignalType type) {
        switch (type) {
            case ActivitySignalType::recording:
                return "usedRecording";
            case ActivitySignalType::metronome:
                return "usedMetronome";
            case ActivitySignalType::audioPlayer:
                return "playedAudio";
            case ActivitySignalType::presence:
                break;
        }
        return std::string();
    }

private:
    static constexpr const char* kKeys[] = {"presence", "recording", "metronome", "audioPlayer"};
};

/** One activity signal: what was used and when (whole seconds since 1970-01-01 UTC). */
struct ActivityParameter {
    ActivitySignalType type = ActivitySignalType::presence;
    std::int64_t timestamp = 0;
};

}  // namespace VELTRANO
