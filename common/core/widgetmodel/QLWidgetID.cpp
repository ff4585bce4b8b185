/*
 * Answers whether panel and widget ids exist, with `VALIDATE_ID_MAP` as the single source; the
 * per-kind checks stamped out by the macro put a panel-span test in front of `QL2WidgetIDIsValid`.
 */
#include "QLWidgetID.h"

bool QL2PanelTypeIsValid(std::int32_t panel) {
    return VALIDATE_ID_MAP.count(panel) != 0;
}

bool QL2WidgetIDIsValid(std::int32_t widget, std::int32_t panel) {
    const auto found = VALIDATE_ID_MAP.find(panel);
    return found != VALIDATE_ID_MAP.end() && found->second.first <= widget && widget <= found->second.second;
}

QL2WidgetIDRange QL2WidgetIDRangeFromQL2PanelID(std::int32_t panel) {
    const auto found = VALIDATE_ID_MAP.find(panel);
    return found != VALIDATE_ID_MAP.end() ? found->second : QL2WidgetIDRange{0, -1};
}

#define QL2_DEFINE_WIDGET_KIND(kind, first_panel, last_panel, highest)                           \
    bool QL2##kind##TypeIsValid(std::int32_t widget, std::int32_t panel) {                       \
        return first_panel <= panel && panel <= last_panel && QL2WidgetIDIsValid(widget, panel); \
    }
// Panel 5, widget 26 passes the MemberConsoleWidget check; widget 27 fails in the table.
QL2_WIDGET_KINDS(QL2_DEFINE_WIDGET_KIND)
#undef QL2_DEFINE_WIDGET_KIND
