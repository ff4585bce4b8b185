#pragma once

#include <cstdint>
#include <optional>

namespace VELTRANO2 {

/**
 * Asks for a new zoom factor in percent. The core holds the factor: it limits the request to its range,
 * stores it and answers with "zoomFactorChanged"; the shell's controls show only that answer. The
 * navigator is the one provider. Main thread.
 */
class ZoomControlProvider {
public:
    virtual ~ZoomControlProvider() = default;
    virtual void emitZoomFactor(std::int64_t percent) = 0;
};

/** The zoom control's measures: the slider's range and the step of buttons, keys and gestures. */
struct ZoomControllerDesign {
    static constexpr double kMinimum = 60;
    static constexpr double kMaximum = 100;
    static constexpr std::int64_t kStep = 2;
};

/** What a step asks for: the shown value's integer part (toward zero) plus or minus one step. */
inline std::int64_t zoomStepRequest(double shown, int direction) {
    return static_cast<std::int64_t>(shown) +
           (direction > 0 ? ZoomControllerDesign::kStep : -ZoomControllerDesign::kStep);
}

/**
 * The direction a scroll asks for, or none. `upward` is the scroll's vertical amount with up positive
 * (GDK's `delta_y` negated); a purely horizontal scroll (0) asks for nothing, as does any scroll
 * without Ctrl while the pointer is not over the zoom control.
 */
inline std::optional<int> scrollZoomDirection(bool hovering_zoom_area, bool control_held, double upward) {
    if (!hovering_zoom_area && !control_held) {
        return std::nullopt;
    }
    if (upward == 0) {
        return std::nullopt;
    }
    return upward > 0 ? 1 : -1;
}

/** A pinch update's direction: fingers apart since the last update step up, anything else steps down. */
inline int pinchZoomDirection(double magnification, double previous) {
    return magnification > previous ? 1 : -1;
}

}  // namespace VELTRANO2
