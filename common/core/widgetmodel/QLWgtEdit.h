#pragma once

#include "QLWidget.h"

#include <string>

/** An editable text. The widget does not store what is typed: its edit handler does. */
class QLWgtEdit : public QLWidget {
public:
    using CommitHandler = void (*)(QLWgtEdit* edit);
    using EditHandler = void (*)(QLWgtEdit* edit, const std::string& text);

    std::string text;
    CommitHandler commit_handler = nullptr;
    EditHandler edit_handler = nullptr;

    const std::string& String() const override;
    /** Calls the commit handler while the view state is 2. */
    void DoIt() override;
    /** Calls the edit handler with `text` while the view state is 2. */
    void DoIt(const std::string& new_text) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
