#pragma once

#include <QLApp.h>
#include <QLViewState.h>
#include <QLWidgetBinder.h>

#include <cstdint>
#include <map>
#include <memory>

namespace VELTRANO {

/**
 * The widgets of one of the core's service panels (15 to 28), by widget id. The panel managers fill the
 * map in their constructors; it does not change afterwards, so lookups from any thread are safe.
 */
class WidgetManager {
public:
    /** The view-state cell of every core widget: shown and active. */
    static const QL_VIEW_STATE vsShow;

    explicit WidgetManager(QLApp* app) : m_app(app) {}
    ~WidgetManager() = default;
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;
    WidgetManager(WidgetManager&&) = delete;
    WidgetManager& operator=(WidgetManager&&) = delete;

    /** The widget stored under `widget_id`, or null. Any thread. */
    QLWidgetBinder* target(int32_t widget_id) const {
        const auto found = m_widgets.find(widget_id);
        return found == m_widgets.end() ? nullptr : found->second.get();
    }

    /** The engine given at construction (not owned). */
    QLApp* app() const { return m_app; }

    /** The number of widgets the panel holds. */
    std::size_t size() const { return m_widgets.size(); }

protected:
    std::map<int32_t, std::shared_ptr<QLWidgetBinder>> m_widgets;

private:
    QLApp* m_app;
};

}  // namespace VELTRANO
