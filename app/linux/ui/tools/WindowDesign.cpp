/*
 * Builds size rules for windows: a tool's configuration copied into a design with the default size
 * filled in where it is missing, and fixed figures for the main window. Nothing is clamped here,
 * so limits reach the window exactly as the configuration holds them.
 */
#include "WindowDesign.h"

#include <limits>

namespace VELTRANO2 {

ToolWindowDesigner toolWindowDesign(const WindowConfig& config) {
    ToolWindowDesigner designer;
    designer.minWidth = config.minContentWidth;
    designer.maxWidth = config.maxContentWidth;
    designer.minHeight = config.minContentHeight;
    designer.maxHeight = config.maxContentHeight;
    designer.defaultWidth = config.defaultContentWidth.value_or(kToolWindowDefaultWidth);
    designer.defaultHeight = config.defaultContentHeight.value_or(kToolWindowDefaultHeight);
    designer.isFloatable = config.isFloatable;
    return designer;
}

const ToolWindowDesigner& defaultToolWindowDesign() {
    static const ToolWindowDesigner designer = [] {
        WindowConfig config;
        config.sanitize();
        return toolWindowDesign(config);
    }();
    return designer;
}

WindowDesigner mainWindowDesign() {
    WindowDesigner designer;
    designer.minWidth = 700;
    // Infinity is a limit that is present, unlike an empty optional, so code that tests `maxWidth`
    // takes the branch for a given maximum.
    designer.maxWidth = std::numeric_limits<double>::infinity();
    designer.minHeight = 400;
    designer.maxHeight = std::numeric_limits<double>::infinity();
    designer.defaultWidth = 1920;
    designer.defaultHeight = 1080;
    return designer;
}

}  // namespace VELTRANO2
