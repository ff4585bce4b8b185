/*
 * Fills a panel's widget map and picks the concrete manager for a panel number.
 * `makePanelWidgetManager` maps the number to a class, whose constructor passes its fixed panel id
 * and widget count to `PanelWidgetManager`, which creates the widgets. After that the map is only
 * read, through `WidgetManager::target`. Widgets of one manager share the data source, the engine
 * pointer and the view-state cell.
 */
#include "PanelWidgetManagers.h"

#include "CoreWidget.h"

namespace VELTRANO {

PanelWidgetManager::PanelWidgetManager(QLApp* app, const std::shared_ptr<CoreContextDataSource>& data_source,
                                       int32_t panel_id, int32_t count)
    : WidgetManager(app), m_panel_id(panel_id) {
    // Ids start at 1, so a count of 3 stores widgets 1, 2 and 3; a count of 0 stores none.
    for (int32_t id = 1; id <= count; ++id) {
        auto widget = std::make_shared<CoreWidget>(data_source);
        widget->app = app;
        widget->widget_id = id;
        widget->panel_id = panel_id;
        widget->view_state = &WidgetManager::vsShow;
        // The move empties `widget`, so its fields must be set before this line.
        m_widgets.emplace(id, std::move(widget));
    }
}

namespace {

// The shared pointer is created from the concrete type and remembers how to destroy it, which
// matters because the `WidgetManager` destructor is not virtual.
template <typename Manager>
std::shared_ptr<WidgetManager> make(QLApp* app, const std::shared_ptr<CoreContextDataSource>& data_source) {
    return std::make_shared<Manager>(app, data_source);
}

}  // namespace

std::shared_ptr<WidgetManager> makePanelWidgetManager(
    int32_t panel_id, QLApp* app, const std::shared_ptr<CoreContextDataSource>& data_source) {
    switch (panel_id) {
        case SettingsWidgetManager::kPanel:
            return make<SettingsWidgetManager>(app, data_source);
        case PreferencesWidgetManager::kPanel:
            return make<PreferencesWidgetManager>(app, data_source);
        case AccountWidgetManager::kPanel:
            return make<AccountWidgetManager>(app, data_source);
        case ProfileWidgetManager::kPanel:
            return make<ProfileWidgetManager>(app, data_source);
        case ProfileEditorWidgetManager::kPanel:
            return make<ProfileEditorWidgetManager>(app, data_source);
        case LobbyWidgetManager::kPanel:
            return make<LobbyWidgetManager>(app, data_source);
        case RoomEditorWidgetManager::kPanel:
            return make<RoomEditorWidgetManager>(app, data_source);
        case CommunityWidgetManager::kPanel:
            return make<CommunityWidgetManager>(app, data_source);
        case StudioWidgetManager::kPanel:
            return make<StudioWidgetManager>(app, data_source);
        case ToolboxWidgetManager::kPanel:
            return make<ToolboxWidgetManager>(app, data_source);
        case NavigationWidgetManager::kPanel:
            return make<NavigationWidgetManager>(app, data_source);
        case LifecycleWidgetManager::kPanel:
            return make<LifecycleWidgetManager>(app, data_source);
        case RecorderWidgetManager::kPanel:
            return make<RecorderWidgetManager>(app, data_source);
        case NewsWidgetManager::kPanel:
            return make<NewsWidgetManager>(app, data_source);
        // Panels 14 and 29, for example, end here, so callers must test the result for null.
        default:
            return nullptr;
    }
}

}  // namespace VELTRANO
