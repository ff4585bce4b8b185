#pragma once

#include "WindowStatus.h"

#include <SettingSystem.h>
#include <SettingSystemDelegate.h>

#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * "tool_window.json": one text entry per tool id, the JSON of its window status. Unencrypted. Every
 * operation does nothing (or gives no status) before `initialize`. Make it with `std::make_shared`.
 */
class ToolWindowSettings final : public std::enable_shared_from_this<ToolWindowSettings>,
                                 public SettingSystemDelegate {
public:
    ToolWindowSettings() = default;
    ~ToolWindowSettings() override = default;
    ToolWindowSettings(const ToolWindowSettings&) = delete;
    ToolWindowSettings& operator=(const ToolWindowSettings&) = delete;
    ToolWindowSettings(ToolWindowSettings&&) = delete;
    ToolWindowSettings& operator=(ToolWindowSettings&&) = delete;

    void initialize(const std::string& path);
    void finalize() {}
    bool load();
    /** Commits, then writes the file. */
    bool save();
    void commit();
    void rollback();
    /** Empties the store (committed). */
    void reset();

    /** The pending status of a tool; none when missing, not a text, or not JSON. */
    std::optional<WindowStatus> getWindowStatus(const std::string& tool_id) const;
    void setWindowStatus(const std::string& tool_id, const WindowStatus& status);

    void sanitize() override {}

private:
    std::unique_ptr<SettingSystem> m_settings;
};

}  // namespace VELTRANO
