#pragma once

#include <string>

namespace VELTRANO {

/**
 * What the pages ask of the profile editor. Nothing answers: results arrive as widgets of panel 19,
 * service notifications of the "ProfileEditor" service and bus keys. Main thread.
 */
class ProfileEditorDelegate {
public:
    virtual ~ProfileEditorDelegate() = default;

    /** Every code back to 0 and every kept text emptied, silently. */
    virtual void clearContext() = 0;
    virtual void validateNickname(const std::string& text) = 0;
    virtual void validateIntroduction(const std::string& text) = 0;
    virtual void validateTwitterName(const std::string& text) = 0;
    virtual void validateInstagramName(const std::string& text) = 0;
    virtual void validateFacebookUri(const std::string& text) = 0;
    virtual void validatePart(const std::string& part, const std::string& custom_part) = 0;
    /** The edited profile as the pages write it (JSON object). */
    virtual void uploadProfile(const std::string& json) = 0;
    /** The played part as the pages write it ({"part", "customPart"}). */
    virtual void uploadPart(const std::string& json) = 0;
    virtual void linkTwitter() = 0;
    virtual void unlinkTwitter() = 0;

protected:
    ProfileEditorDelegate() = default;
    ProfileEditorDelegate(const ProfileEditorDelegate&) = default;
    ProfileEditorDelegate& operator=(const ProfileEditorDelegate&) = default;
    ProfileEditorDelegate(ProfileEditorDelegate&&) = default;
    ProfileEditorDelegate& operator=(ProfileEditorDelegate&&) = default;
};

}  // namespace VELTRANO
