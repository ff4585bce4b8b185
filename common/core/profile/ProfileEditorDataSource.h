#pragma once

#include <cstdint>

namespace VELTRANO {

/**
 * What the pages and the core read of the profile editor: the last validation code of each field (the
 * text validator's result numbers) and whether the profile or the chosen part may be sent. Main thread.
 * Every operation but `canCommitPart` has the answer of an editor that validated nothing, so a stand-in
 * names only what it holds.
 */
class ProfileEditorDataSource {
public:
    virtual ~ProfileEditorDataSource() = default;

    virtual std::int32_t getNicknameValidation() const { return 0; }
    virtual std::int32_t getIntroductionValidation() const { return 0; }
    virtual std::int32_t getTwitterNameValidation() const { return 0; }
    virtual std::int32_t getInstagramNameValidation() const { return 0; }
    virtual std::int32_t getFacebookUriValidation() const { return 0; }
    virtual std::int32_t getPartValidation() const { return 0; }
    /** True while the five profile fields' codes are all 0; the part does not count. */
    virtual bool canCommitProfile() const { return true; }
    /** True while the part's code is 0: the reception lets the user enter a room only then. */
    virtual bool canCommitPart() const = 0;

protected:
    ProfileEditorDataSource() = default;
    ProfileEditorDataSource(const ProfileEditorDataSource&) = default;
    ProfileEditorDataSource& operator=(const ProfileEditorDataSource&) = default;
    ProfileEditorDataSource(ProfileEditorDataSource&&) = default;
    ProfileEditorDataSource& operator=(ProfileEditorDataSource&&) = default;
};

}  // namespace VELTRANO
