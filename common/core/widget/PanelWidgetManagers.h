/*
 * Declares the managers of the service panels, one small final class per panel, and the factory
 * that chooses between them. The classes differ only in two constants, panel id and widget count,
 * which a macro writes into each and passes to the shared base constructor. The factory uses the
 * same panel constants as its case labels, so a new panel needs both a macro line and a case.
 */
#pragma once

#include "WidgetManager.h"

#include <cstdint>
#include <memory>

namespace VELTRANO {

class CoreContextDataSource;

/**
 * The widget manager of one service panel: core widgets 1 to `count`, each answered by the panel's
 * service through `data_source`, all sharing the shown view-state cell.
 */
class PanelWidgetManager : public WidgetManager {
public:
    // `count` is also the highest widget id, since ids run from 1 without gaps.
    PanelWidgetManager(QLApp* app, const std::shared_ptr<CoreContextDataSource>& data_source,
                       int32_t panel_id, int32_t count);

    int32_t panelId() const { return m_panel_id; }

private:
    int32_t m_panel_id;
};

/** Makes the manager of `panel_id` (15 to 28); empty for any other panel. */
std::shared_ptr<WidgetManager> makePanelWidgetManager(
    int32_t panel_id, QLApp* app, const std::shared_ptr<CoreContextDataSource>& data_source);

// The expansion ends with its own semicolon, so uses take none.
#define VELTRANO_PANEL_WIDGET_MANAGER(Name, Panel, Count)                           \
    class Name final : public PanelWidgetManager {                                  \
    public:                                                                         \
        static constexpr int32_t kPanel = Panel;                                    \
        static constexpr int32_t kCount = Count;                                    \
        Name(QLApp* app, const std::shared_ptr<CoreContextDataSource>& data_source) \
            : PanelWidgetManager(app, data_source, kPanel, kCount) {}               \
    };

// Arguments are class name, panel id and widget count: here panel 15 holds widgets 1 to 3, and
// `target(4)` gives null. Two classes with the same panel id would clash as duplicate case labels
// in the factory.
VELTRANO_PANEL_WIDGET_MANAGER(SettingsWidgetManager, 15, 3)
VELTRANO_PANEL_WIDGET_MANAGER(PreferencesWidgetManager, 16, 9)
VELTRANO_PANEL_WIDGET_MANAGER(AccountWidgetManager, 17, 7)
VELTRANO_PANEL_WIDGET_MANAGER(ProfileWidgetManager, 18, 26)
VELTRANO_PANEL_WIDGET_MANAGER(ProfileEditorWidgetManager, 19, 11)
VELTRANO_PANEL_WIDGET_MANAGER(LobbyWidgetManager, 20, 22)
VELTRANO_PANEL_WIDGET_MANAGER(RoomEditorWidgetManager, 21, 14)
VELTRANO_PANEL_WIDGET_MANAGER(CommunityWidgetManager, 22, 20)
VELTRANO_PANEL_WIDGET_MANAGER(StudioWidgetManager, 23, 32)
VELTRANO_PANEL_WIDGET_MANAGER(ToolboxWidgetManager, 24, 7)
VELTRANO_PANEL_WIDGET_MANAGER(NavigationWidgetManager, 25, 27)
VELTRANO_PANEL_WIDGET_MANAGER(LifecycleWidgetManager, 26, 5)
VELTRANO_PANEL_WIDGET_MANAGER(RecorderWidgetManager, 27, 5)
VELTRANO_PANEL_WIDGET_MANAGER(NewsWidgetManager, 28, 14)

#undef VELTRANO_PANEL_WIDGET_MANAGER

}  // namespace VELTRANO
