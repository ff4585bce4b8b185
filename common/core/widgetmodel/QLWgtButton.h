#pragma once

#include "QLWidget.h"

/** A push button or check box. Its handler decides what pressing means (a check box toggles itself). */
class QLWgtButton : public QLWidget {
public:
    using PressHandler = void (*)(QLWgtButton* button);

    bool on_state = false;
    PressHandler press_handler = nullptr;

    /** The on state: 1 or 0. */
    int Value() const override;
    /** Calls the press handler while the view state is 2. */
    void DoIt() override;
    /** Asks for the on state `value != 0`: nothing when the button has it already, else `DoIt()`. */
    void DoIt(int value) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
