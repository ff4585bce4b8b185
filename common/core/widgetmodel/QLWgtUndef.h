#pragma once

#include "QLWidget.h"

#include <string>

/**
 * What every address that names no widget resolves to: always hidden, reads 0, an empty text or an empty
 * list, and does nothing. One instance serves the whole process (`QLAppWidgetUndefined`), so it keeps no
 * entity id: a caller's entity would otherwise show through to the next caller.
 */
class QLWgtUndef : public QLWidget {
public:
    /** Always hidden. */
    QL_VIEW_STATE ViewState() const override;
    /** Ignored: the entity id stays empty. */
    void SetEntityId(const std::string& entity) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};

/** The process-wide undefined widget. Main thread only, like every widget. */
QLWgtUndef* QLAppWidgetUndefined();
