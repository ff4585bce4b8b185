#pragma once

#include "IToolbox.h"
#include "ToolCatalog.h"
#include "WindowStatus.h"

#include <BroadcastProvider.h>
#include <WidgetBroadcastProvider.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace VELTRANO {

/**
 * The web tools the shell can open (the system catalog: metronome, audio player, chat) and the window
 * status of each, kept between runs in "tool_window.json". Every change is announced as a widget of the
 * toolbox panel (24): 2 the catalog, 3 frame, 4 presentation state, 5 presented, 6 pinned, 7 floating,
 * with the tool id as entity. The catalog and the statuses have a mutex each, never held together nor
 * during an announcement. Make it with `std::make_shared`. Any thread.
 */
class Toolbox final : public std::enable_shared_from_this<Toolbox>,
                      public IToolbox,
                      public BroadcastProvider,
                      public WidgetBroadcastProvider {
public:
    static constexpr int64_t kCatalogWidget = 2;
    static constexpr int64_t kContentFrameWidget = 3;
    static constexpr int64_t kPresentationStateWidget = 4;
    static constexpr int64_t kPresentedWidget = 5;
    static constexpr int64_t kPinnedWidget = 6;
    static constexpr int64_t kFloatingWidget = 7;

    /** `manager`: the widget manager of the toolbox panel. */
    explicit Toolbox(const std::shared_ptr<WidgetManager>& manager);
    ~Toolbox() override = default;
    Toolbox(const Toolbox&) = delete;
    Toolbox& operator=(const Toolbox&) = delete;
    Toolbox(Toolbox&&) = delete;
    Toolbox& operator=(Toolbox&&) = delete;

    /** Stores the path of "tool_window.json", reloads the catalog and reads the catalog tools' statuses. */
    void initialize(const std::string& tool_window_path);

    /** Writes the statuses back, keeping the file's entries of tools no longer in the catalog. */
    void finalize();

    std::string getCatalogJsonString() const override;
    std::string getLastContentFrameJsonString(const std::string& tool_id) const override;
    WindowPresentationState getLastPresentationState(const std::string& tool_id) const override;
    bool isPresented(const std::string& tool_id) const override;
    bool isPinned(const std::string& tool_id) const override;
    bool isFloating(const std::string& tool_id) const override;

    bool reloadCatalog() override;
    void setLastContentFrame(const std::string& tool_id, const std::string& frame_json) override;
    void setLastPresentationState(const std::string& tool_id, WindowPresentationState state) override;
    void setPresented(const std::string& tool_id, bool flag) override;
    void setPinned(const std::string& tool_id, bool flag) override;
    void setFloating(const std::string& tool_id, bool flag) override;

private:
    void reloadSystemCatalog();
    void loadWindowStatus();
    void saveWindowStatus();

    /** Runs `change` on the tool's status under the window mutex; false for an empty or unknown id. */
    template <typename Change>
    bool changeStatus(const std::string& tool_id, Change change);
    /** A copy of the tool's status; the default one for an empty or unknown id. */
    WindowStatus status(const std::string& tool_id) const;

    mutable std::mutex m_catalog_mutex;
    ToolCatalog m_catalog;
    mutable std::mutex m_window_mutex;
    std::unordered_map<std::string, WindowStatus> m_window_statuses;
    std::string m_path;
};

}  // namespace VELTRANO
