#pragma once

#include "IProfileEditor.h"
#include "ProfileEditorDependency.h"

#include <BroadcastProvider.h>
#include <ProfileEditorAccessDelegate.h>
#include <ServiceError.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace VELTRANO {

/**
 * The core side of the profile pages: validates each edited text into a code per field (widgets 1 to 6
 * of panel 19, widget 7 whether the profile may be sent, bus keys 12 and 13), uploads the profile and the
 * played part, and starts and ends the link with the social network (outcomes as service notifications
 * of widgets 8 to 11 and bus keys 7, 9, 11).
 *
 * Threads: every operation and getter on the main thread. The web callbacks run on the web client's
 * worker; they touch no state of the editor and hand the navigator's calls to the main thread, where the
 * navigator works.
 */
class ProfileEditor final : public std::enable_shared_from_this<ProfileEditor>,
                            public IProfileEditor,
                            public BroadcastProvider,
                            public WidgetBroadcastProvider {
public:
    static constexpr std::int32_t kPanel = 19;
    struct Widget {
        static constexpr std::int32_t nickname = 1;
        static constexpr std::int32_t introduction = 2;
        static constexpr std::int32_t twitterName = 3;
        static constexpr std::int32_t instagramName = 4;
        static constexpr std::int32_t facebookUri = 5;
        static constexpr std::int32_t part = 6;
        static constexpr std::int32_t canCommitProfile = 7;
        static constexpr std::int32_t uploadProfile = 8;
        static constexpr std::int32_t uploadPart = 9;
        static constexpr std::int32_t linkTwitter = 10;
        static constexpr std::int32_t unlinkTwitter = 11;
    };
    /** The byte limits of the fields. */
    struct Limit {
        static constexpr std::uint64_t nicknameMinimum = 1;
        static constexpr std::uint64_t nickname = 63;
        static constexpr std::uint64_t introduction = 8192;
        static constexpr std::uint64_t accountName = 32;
        static constexpr std::uint64_t facebookUri = 512;
        static constexpr std::uint64_t customPartMinimum = 1;
        static constexpr std::uint64_t customPart = 16;
    };

    /** What tests replace: how the address pattern is compiled (`TextPattern::compile` when empty). */
    struct Seam {
        std::function<std::optional<std::regex>(const std::string& pattern)> compile;
    };

    /** The dependency and the access delegate are held weakly; `widgets` is panel 19's manager. */
    ProfileEditor(const std::shared_ptr<ProfileEditorDependency>& dependency,
                  const std::shared_ptr<ProfileEditorAccessDelegate>& access,
                  const std::shared_ptr<WidgetManager>& widgets, Seam seam = {});
    ~ProfileEditor() override = default;
    ProfileEditor(const ProfileEditor&) = delete;
    ProfileEditor& operator=(const ProfileEditor&) = delete;
    ProfileEditor(ProfileEditor&&) = delete;
    ProfileEditor& operator=(ProfileEditor&&) = delete;

    // ProfileEditorDataSource
    std::int32_t getNicknameValidation() const override { return m_nickname.code; }
    std::int32_t getIntroductionValidation() const override { return m_introduction.code; }
    std::int32_t getTwitterNameValidation() const override { return m_twitter_name.code; }
    std::int32_t getInstagramNameValidation() const override { return m_instagram_name.code; }
    std::int32_t getFacebookUriValidation() const override { return m_facebook_uri.code; }
    std::int32_t getPartValidation() const override { return m_part.code; }
    bool canCommitProfile() const override;
    bool canCommitPart() const override { return m_part.code == 0; }

    // ProfileEditorDelegate
    void clearContext() override;
    void validateNickname(const std::string& text) override;
    void validateIntroduction(const std::string& text) override;
    void validateTwitterName(const std::string& text) override;
    void validateInstagramName(const std::string& text) override;
    /** An empty address is valid without the pattern; the pattern is compiled once, at the first address. */
    void validateFacebookUri(const std::string& text) override;
    void validatePart(const std::string& part, const std::string& custom_part) override;
    /**
     * Text that is no JSON object or array uploads nothing and reports nothing. A request the web client
     * does not take is reported at once as widget 8's actionFailure.
     */
    void uploadProfile(const std::string& json) override;
    void uploadPart(const std::string& json) override;
    /** Opens the address the web service answers only when it is a non-empty https address; any other
     *  answer, and a request not taken, report widget 10's actionFailure. */
    void linkTwitter() override;
    void unlinkTwitter() override;

private:
    /** One field: its last code and the last text given. */
    struct Entry {
        std::int32_t code = 0;
        std::string text;
    };

    /** Stores the text and code, announces the widget (and widget 7 for a profile field) and the key. */
    void settle(Entry& entry, const std::string& text, std::int32_t code, std::int32_t widget,
                bool profile_field);
    /** A request not taken: its widget's failure now, as a response would have given it. */
    static void reportIfRefused(bool queued, std::int32_t widget);
    /** The service notification of one outcome: widget, no entity, transaction -1, no value. */
    static void notify(std::int32_t widget, const ServiceError& error);

    std::weak_ptr<ProfileEditorDependency> m_dependency;
    std::weak_ptr<ProfileEditorAccessDelegate> m_access;
    Seam m_seam;
    /** Compiled at the first address that needs it; none when compiling failed. */
    std::optional<std::optional<std::regex>> m_facebook_pattern;
    Entry m_nickname;
    Entry m_introduction;
    Entry m_twitter_name;
    Entry m_instagram_name;
    Entry m_facebook_uri;
    Entry m_part;
};

}  // namespace VELTRANO
