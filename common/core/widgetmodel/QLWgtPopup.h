#pragma once

#include "QLWidget.h"

/** A pop-up that ends with an integer answer. */
class QLWgtPopup : public QLWidget {
public:
    using FinishHandler = void (*)(QLWgtPopup* popup, int answer);

    FinishHandler finish_handler = nullptr;

    /** Calls the finish handler with `answer` while the view state is 2. */
    void DoIt(int answer) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
