#pragma once

#include "ToolInfo.h"

#include <ApplicationToolbox.h>
#include <MainQueue.h>
#include <WidgetChangeRelay.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QL2AppModel;
class QL2EventDispatcher;
class QL2WidgetModel;

namespace VELTRANO2 {

/**
 * The shell's side of the toolbox panel (24): widget 2 the catalog, then per tool id 3 the last
 * content frame, 4 the last presentation state, 5 presented, 6 pinned, 7 floating. It keeps the decoded
 * catalog, answers the tool windows' reads and sends their writes, and turns a change of widget 6 into
 * "toolPinningModelChanged" and widget 7 turning false into "dockTool", each with the tool id. One per
 * run; main thread, except the dispatcher's block, which reads only the firing model's entity id on the
 * reporting thread before moving to the main queue.
 */
class Toolbox final : public std::enable_shared_from_this<Toolbox>,
                      public ApplicationToolbox,
                      public ToolInfoProvider,
                      public ToolWindowControllable {
public:
    /** Widgets 2 to 7, in the order a change is matched and the models are registered. */
    static constexpr std::array<std::int32_t, 6> kWatchedWidgets = {2, 3, 4, 5, 6, 7};

    struct Dependency {
        /** The engine model of the moment; null before the start and after a failed one. */
        std::function<QL2AppModel*()> app_model;
        /** The queue the block moves to; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    static std::shared_ptr<Toolbox> create(Dependency dependency);
    ~Toolbox() override;
    Toolbox(const Toolbox&) = delete;
    Toolbox& operator=(const Toolbox&) = delete;
    Toolbox(Toolbox&&) = delete;
    Toolbox& operator=(Toolbox&&) = delete;

    /** Makes the six models anew (none without an engine model) and registers those that exist. */
    void initWidgetModel();
    /**
     * `initWidgetModel`; with an engine model, the dispatcher attached and widget 1 emitted, which asks
     * the core to reload the catalog: it arrives later as a change of widget 2.
     */
    void initiate() override;
    /** The dispatcher detached (with an engine model) and emptied; models and catalog stay. */
    void terminate();

    /** Made on first use, the same for the toolbox's life. */
    const std::shared_ptr<QL2EventDispatcher>& dispatcher() override;
    /** Whether a model is held for toolbox widget `widget_id`. */
    bool hasModel(std::int32_t widget_id) const;

    const std::optional<ToolCatalog>& catalog() const override { return m_catalog; }
    std::optional<WindowConfig> windowConfig(const std::string& id) const override;
    std::optional<ContentFrame> lastContentFrame(const std::string& id) override;
    WindowStatus windowStatus(const std::string& id) override;

    void storeContentFrame(const std::string& id, const ContentFrame& frame) override;
    void setPresented(const std::string& id, bool presented) override;
    void setLastPresentationState(const std::string& id, WindowPresentationState state) override;
    void setPinned(const std::string& id, bool pinned) override;
    void setFloating(const std::string& id, bool floating) override;

private:
    explicit Toolbox(Dependency dependency);
    QL2AppModel* appModel() const;
    QL2WidgetModel* model(std::int32_t widget_id) const;
    void deliver(const QL2WidgetModel* model, const std::string& entity_id);

    Dependency m_dependency;
    std::array<std::shared_ptr<QL2WidgetModel>, kWatchedWidgets.size()> m_models;
    std::optional<ToolCatalog> m_catalog;
    WidgetChangeRelay m_relay;
};

}  // namespace VELTRANO2
