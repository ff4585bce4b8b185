#pragma once

#include "ContentFrame.h"
#include "ShellToolCatalog.h"

#include <optional>
#include <string>

namespace VELTRANO2 {

/** What the tool windows read of the toolbox. Main thread. */
class ToolInfoProvider {
public:
    virtual ~ToolInfoProvider() = default;
    /** The decoded catalog; none until the core has delivered a readable one. */
    virtual const std::optional<ToolCatalog>& catalog() const = 0;
    /** The configuration of the first catalog tool with exactly this id; none without catalog or tool. */
    virtual std::optional<WindowConfig> windowConfig(const std::string& id) const = 0;
    /** The tool's last content frame; none without a model or a readable frame. */
    virtual std::optional<ContentFrame> lastContentFrame(const std::string& id) = 0;
    /** Always a status: false flags and state 0 where the models are missing. */
    virtual WindowStatus windowStatus(const std::string& id) = 0;

protected:
    ToolInfoProvider() = default;
    ToolInfoProvider(const ToolInfoProvider&) = default;
    ToolInfoProvider& operator=(const ToolInfoProvider&) = default;
    ToolInfoProvider(ToolInfoProvider&&) = default;
    ToolInfoProvider& operator=(ToolInfoProvider&&) = default;
};

/** What the tool windows and their buttons write back to the toolbox; each does nothing without its model. */
class ToolWindowControllable {
public:
    virtual ~ToolWindowControllable() = default;
    virtual void storeContentFrame(const std::string& id, const ContentFrame& frame) = 0;
    virtual void setPresented(const std::string& id, bool presented) = 0;
    virtual void setLastPresentationState(const std::string& id, WindowPresentationState state) = 0;
    virtual void setPinned(const std::string& id, bool pinned) = 0;
    virtual void setFloating(const std::string& id, bool floating) = 0;

protected:
    ToolWindowControllable() = default;
    ToolWindowControllable(const ToolWindowControllable&) = default;
    ToolWindowControllable& operator=(const ToolWindowControllable&) = default;
    ToolWindowControllable(ToolWindowControllable&&) = default;
    ToolWindowControllable& operator=(ToolWindowControllable&&) = default;
};

}  // namespace VELTRANO2
