/*
 * Reads and presses engine widgets addressed by widget id, panel id and entity id. Reads and
 * presses alike start at `getWidget`, which locks the context, asks it for the engine and looks
 * the widget up. Reads then turn a missing widget into a neutral value, while presses pass through
 * `actOn`, which reports whether there was one. No widget is kept between calls.
 */
#include "QLService.h"

#include <QLApp.h>

namespace VELTRANO {

namespace {

// Without the engine there is no widget to act on: the action is reported as not done.
template <typename DoIt>
bool actOn(QLWidgetBinder* widget, DoIt doIt) {
    if (widget == nullptr) {
        return false;
    }
    // Runs before `actOn` returns, which lets the callers' lambdas capture their arguments by
    // reference.
    doIt(*widget);
    return true;
}

}  // namespace

QLWidgetBinder* QLService::getWidget(int32_t widget_id, int32_t panel_id,
                                     const std::string& entity_id) const {
    // The lock keeps the context alive only for this lookup. The result is a plain pointer that
    // keeps nothing alive, so use it at once and look the widget up again next time.
    const auto context = m_ql_context.lock();
    QLApp* app = context ? context->qlApp() : nullptr;
    return app != nullptr ? app->Target(widget_id, panel_id, entity_id) : nullptr;
}

int32_t QLService::getWidgetViewState(int32_t widget_id, int32_t panel_id,
                                      const std::string& entity_id) const {
    const QLWidgetBinder* widget = getWidget(widget_id, panel_id, entity_id);
    // A 0 can mean a missing widget as well as a view state with that value; `getWidget` tells the
    // two apart.
    return widget != nullptr ? static_cast<int32_t>(widget->ViewState()) : 0;
}

bool QLService::getWidgetFlag(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const {
    const QLWidgetBinder* widget = getWidget(widget_id, panel_id, entity_id);
    // Any value but 0 counts, so both 1 and -1 read as true.
    return widget != nullptr && widget->Value() != 0;
}

int32_t QLService::getWidgetNumber(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const {
    const QLWidgetBinder* widget = getWidget(widget_id, panel_id, entity_id);
    return widget != nullptr ? widget->Value() : 0;
}

std::string QLService::getWidgetString(int32_t widget_id, int32_t panel_id,
                                       const std::string& entity_id) const {
    const QLWidgetBinder* widget = getWidget(widget_id, panel_id, entity_id);
    return widget != nullptr ? widget->String() : std::string();
}

std::vector<int32_t> QLService::getWidgetNumberList(int32_t widget_id, int32_t panel_id,
                                                    const std::string& entity_id) const {
    const QLWidgetBinder* widget = getWidget(widget_id, panel_id, entity_id);
    return widget != nullptr ? widget->IntList() : std::vector<int32_t>();
}

std::vector<std::string> QLService::getWidgetStringList(int32_t widget_id, int32_t panel_id,
                                                        const std::string& entity_id) const {
    const QLWidgetBinder* widget = getWidget(widget_id, panel_id, entity_id);
    return widget != nullptr ? widget->List() : std::vector<std::string>();
}

bool QLService::actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const {
    return actOn(getWidget(widget_id, panel_id, entity_id), [](QLWidgetBinder& widget) { widget.DoIt(); });
}

bool QLService::actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id,
                                bool flag) const {
    return actOn(getWidget(widget_id, panel_id, entity_id),
                 [&](QLWidgetBinder& widget) { widget.DoIt(flag); });
}

bool QLService::actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id,
                                int32_t number) const {
    // The argument's type picks the form: 1 arrives here and presses with a number, while `true`
    // takes the bool overload.
    return actOn(getWidget(widget_id, panel_id, entity_id),
                 [&](QLWidgetBinder& widget) { widget.DoIt(static_cast<int>(number)); });
}

bool QLService::actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id,
                                const std::string& text) const {
    // An empty text is still passed on as a text; it does not become the press without an
    // argument.
    return actOn(getWidget(widget_id, panel_id, entity_id),
                 [&](QLWidgetBinder& widget) { widget.DoIt(text); });
}

}  // namespace VELTRANO
