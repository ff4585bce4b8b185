#pragma once

#include "ProfileEditorDataSource.h"
#include "ProfileEditorDelegate.h"

namespace VELTRANO {

/** The profile editor as the composition root builds and hands it out: both sides in one object. */
class IProfileEditor : public ProfileEditorDataSource, public ProfileEditorDelegate {
public:
    ~IProfileEditor() override = default;

protected:
    IProfileEditor() = default;
    IProfileEditor(const IProfileEditor&) = default;
    IProfileEditor& operator=(const IProfileEditor&) = default;
    IProfileEditor(IProfileEditor&&) = default;
    IProfileEditor& operator=(IProfileEditor&&) = default;
};

}  // namespace VELTRANO
