/*
 * Supplies the shared undefined widget, created on the first request.
 */
#include "QLWgtUndef.h"

QL_VIEW_STATE QLWgtUndef::ViewState() const {
    return QL_VIEW_STATE_HIDE;
}

void QLWgtUndef::SetEntityId(const std::string&) {}

QLWgtUndef* QLAppWidgetUndefined() {
    static QLWgtUndef undefined;
    return &undefined;
}
