#pragma once

#include "ShellToolCatalog.h"

#include <optional>

namespace VELTRANO2 {

/** A window's content size limits and default size in points; a missing limit is no limit. */
struct WindowDesigner {
    std::optional<double> minWidth;
    std::optional<double> maxWidth;
    std::optional<double> minHeight;
    std::optional<double> maxHeight;
    double defaultWidth = 0;
    double defaultHeight = 0;
    bool operator==(const WindowDesigner&) const = default;
};

/** A tool window's design: its limits, its default size and whether it offers the dock button. */
struct ToolWindowDesigner : WindowDesigner {
    bool isFloatable = false;
    bool operator==(const ToolWindowDesigner&) const = default;
};

/** The size a tool opens with when its configuration names none. */
inline constexpr double kToolWindowDefaultWidth = 1280;
inline constexpr double kToolWindowDefaultHeight = 720;

/** The design of `config` as it is (sanitize it first): missing default sizes are 1280 by 720. */
ToolWindowDesigner toolWindowDesign(const WindowConfig& config);

/** The design of a tool the catalog does not know: no limits, 1280 by 720, no dock button. */
const ToolWindowDesigner& defaultToolWindowDesign();

/** The main window: at least 700 by 400, no upper limit, 1920 by 1080 at first. */
WindowDesigner mainWindowDesign();

}  // namespace VELTRANO2
