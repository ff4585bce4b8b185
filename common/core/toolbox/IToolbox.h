#pragma once

#include "WindowStatus.h"

#include <memory>
#include <string>

namespace VELTRANO {

/** The toolbox as readers see it. Any thread. */
class ToolboxDataSource {
public:
    virtual ~ToolboxDataSource() = default;
    virtual std::string getCatalogJsonString() const = 0;
    /** "" for an empty or unknown tool id and for a frame without any member. */
    virtual std::string getLastContentFrameJsonString(const std::string& tool_id) const = 0;
    virtual WindowPresentationState getLastPresentationState(const std::string& tool_id) const = 0;
    virtual bool isPresented(const std::string& tool_id) const = 0;
    virtual bool isPinned(const std::string& tool_id) const = 0;
    virtual bool isFloating(const std::string& tool_id) const = 0;

protected:
    ToolboxDataSource() = default;
    ToolboxDataSource(const ToolboxDataSource&) = default;
    ToolboxDataSource& operator=(const ToolboxDataSource&) = default;
    ToolboxDataSource(ToolboxDataSource&&) = default;
    ToolboxDataSource& operator=(ToolboxDataSource&&) = default;
};

/** The toolbox's writes: the shell's reports. Unknown tools and empty ids change nothing. Any thread. */
class ToolboxDelegate {
public:
    virtual ~ToolboxDelegate() = default;
    virtual bool reloadCatalog() = 0;
    virtual void setLastContentFrame(const std::string& tool_id, const std::string& frame_json) = 0;
    virtual void setLastPresentationState(const std::string& tool_id, WindowPresentationState state) = 0;
    virtual void setPresented(const std::string& tool_id, bool flag) = 0;
    virtual void setPinned(const std::string& tool_id, bool flag) = 0;
    virtual void setFloating(const std::string& tool_id, bool flag) = 0;

protected:
    ToolboxDelegate() = default;
    ToolboxDelegate(const ToolboxDelegate&) = default;
    ToolboxDelegate& operator=(const ToolboxDelegate&) = default;
    ToolboxDelegate(ToolboxDelegate&&) = default;
    ToolboxDelegate& operator=(ToolboxDelegate&&) = default;
};

class IToolbox : public ToolboxDataSource, public ToolboxDelegate {
public:
    ~IToolbox() override = default;

protected:
    IToolbox() = default;
    IToolbox(const IToolbox&) = default;
    IToolbox& operator=(const IToolbox&) = default;
    IToolbox(IToolbox&&) = default;
    IToolbox& operator=(IToolbox&&) = default;
};

/**
 * How the toolbox's service finds the toolbox: the core context offers both sides (empty while no
 * toolbox exists). The service reaches it through the same core context it reads everything else from.
 * Main thread.
 */
class ToolboxContextDataSource {
public:
    virtual ~ToolboxContextDataSource() = default;

    virtual std::shared_ptr<ToolboxDataSource> toolboxDataSource() const = 0;
    virtual std::shared_ptr<ToolboxDelegate> toolboxDelegate() const = 0;

protected:
    ToolboxContextDataSource() = default;
    ToolboxContextDataSource(const ToolboxContextDataSource&) = default;
    ToolboxContextDataSource& operator=(const ToolboxContextDataSource&) = default;
    ToolboxContextDataSource(ToolboxContextDataSource&&) = default;
    ToolboxContextDataSource& operator=(ToolboxContextDataSource&&) = default;
};

}  // namespace VELTRANO
