#pragma once

#include <memory>

namespace VELTRANO {

/** What others read of the profile editor: whether the part the user chose passes its validation. */
class ProfileEditorDataSource {
public:
    virtual ~ProfileEditorDataSource() = default;

    virtual bool canCommitPart() const = 0;

protected:
    ProfileEditorDataSource() = default;
    ProfileEditorDataSource(const ProfileEditorDataSource&) = default;
    ProfileEditorDataSource& operator=(const ProfileEditorDataSource&) = default;
    ProfileEditorDataSource(ProfileEditorDataSource&&) = default;
    ProfileEditorDataSource& operator=(ProfileEditorDataSource&&) = default;
};

/** The profile editor while no part can be chosen: every part passes. */
class AnyPartProfileEditor final : public ProfileEditorDataSource {
public:
    bool canCommitPart() const override { return true; }
};

}  // namespace VELTRANO
