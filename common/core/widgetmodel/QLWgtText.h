#pragma once

#include "QLWidget.h"

#include <string>

/** A text shown to the user (UTF-8). */
class QLWgtText : public QLWidget {
public:
    std::string text;

    const std::string& String() const override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
