/*
 * Turns each edited text into a stored validation code, and sends the profile, the played part and
 * the link requests to the web client. A validator works out a code and passes it to settle, which
 * stores it and then tells listeners to read the getters again. The uploads send the record
 * decoded from the JSON they are given, not the texts the validators kept. A request's callback
 * carries weak pointers and reports through the static notify and the free postKey, so it needs no
 * field of the editor. When the web client refuses a request, reportIfRefused gives the failure
 * that the callback would have given.
 */
#include "ProfileEditor.h"

#include "PartParameter.h"
#include "ProfileDesign.h"
#include "ProfileParameter.h"

#include <BridgeBroadcaster.h>
#include <Broadcaster.h>
#include <Identifier.h>
#include <JsonSerializer.h>
#include <MainQueue.h>
#include <NavigatorDelegate.h>
#include <ServiceNotification.h>
#include <TextPattern.h>
#include <TextValidator.h>

#include <utility>

namespace VELTRANO {

namespace {

// Both numbers must be 0: a result of 0 with error.failed at 1 is still a failure.
bool isSuccess(const WebResponse& response) {
    return response.result == 0 && response.error.failed == 0;
}

/** The web service's answer to the link request: the address to open ("url"; missing gives ""). */
struct TwitterLinkageResponse {
    std::string url;

    // Cereal throws when the name is missing or the value is no string. Catching that here keeps
    // the record alive with an empty url, which linkTwitter then turns down through isOpenable.
    void load(cereal::JSONInputArchive& archive) {
        try {
            archive(cereal::make_nvp("url", url));
        } catch (const std::exception&) {
            url.clear();  // missing or not a text
        }
    }
};

/** Only an address of the secure web, with something after the scheme, leaves the application. */
bool isOpenable(const std::string& address) {
    static constexpr std::string_view kScheme = "https://";
    return address.size() > kScheme.size() && address.compare(0, kScheme.size(), kScheme) == 0;
}

/** Runs `call` with the navigator on the main thread, where the navigator does its own work. */
template <typename Call>
void onNavigator(const std::weak_ptr<ProfileEditorDependency>& dependency, Call call) {
    // The dependency is locked inside the posted task, not before it, so a core that goes away
    // while the task waits turns it into a no-op instead of being kept alive by it.
    MainQueue::postToMain([dependency, call = std::move(call)] {
        const auto held = dependency.lock();
        if (const auto navigator = held ? held->navigatorDelegate() : nullptr) {
            call(*navigator);
        }
    });
}

// Reaches the broadcaster without an editor object, which lets the web callbacks use it. With no
// broadcaster the key is dropped.
void postKey(Notification::Key key) {
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->postOnMainThread(key);
    }
}

}  // namespace

ProfileEditor::ProfileEditor(const std::shared_ptr<ProfileEditorDependency>& dependency,
                             const std::shared_ptr<ProfileEditorAccessDelegate>& access,
                             const std::shared_ptr<WidgetManager>& widgets, Seam seam)
    : WidgetBroadcastProvider(widgets), m_dependency(dependency), m_access(access), m_seam(std::move(seam)) {
    // Filled in once here so that validateFacebookUri can call it unchecked; calling an empty
    // std::function throws.
    if (!m_seam.compile) {
        m_seam.compile = &TextPattern::compile;
    }
}

// Computed from the stored codes at each call. A new or cleared editor answers true because an
// Entry starts at code 0, so true means that no error is known, not that the fields were checked.
bool ProfileEditor::canCommitProfile() const {
    return m_nickname.code == 0 && m_introduction.code == 0 && m_twitter_name.code == 0 &&
           m_instagram_name.code == 0 && m_facebook_uri.code == 0;
}

void ProfileEditor::clearContext() {
    // The compiled address pattern is left out on purpose of this list: it does not depend on the
    // user's texts and stays usable.
    for (Entry* entry :
         {&m_nickname, &m_introduction, &m_twitter_name, &m_instagram_name, &m_facebook_uri, &m_part}) {
        *entry = Entry();
    }
}

void ProfileEditor::settle(Entry& entry, const std::string& text, std::int32_t code, std::int32_t widget,
                           bool profile_field) {
    // Text and code must be stored before the broadcasts, which carry an empty string: a listener
    // learns the new code by calling the getter.
    entry.text = text;
    entry.code = code;
    broadcastWidget(widget, std::string());
    if (profile_field) {
        broadcastWidget(Widget::canCommitProfile, std::string());
    }
    // The part has its own key and skips widget 7, because canCommitProfile does not look at
    // m_part.
    postKey(profile_field ? Notification::Key::profileValidation : Notification::Key::partValidation);
}

void ProfileEditor::validateNickname(const std::string& text) {
    // The limits are bytes, not characters: 21 characters of three bytes each fill the 63, and an
    // empty text is below the minimum of 1.
    settle(m_nickname, text, TextValidator::validate(text, Limit::nicknameMinimum, Limit::nickname),
           Widget::nickname, true);
}

void ProfileEditor::validateIntroduction(const std::string& text) {
    settle(m_introduction, text, TextValidator::validate(text, Limit::introduction), Widget::introduction,
           true);
}

void ProfileEditor::validateTwitterName(const std::string& text) {
    settle(m_twitter_name, text, TextValidator::validate(text, Limit::accountName), Widget::twitterName,
           true);
}

void ProfileEditor::validateInstagramName(const std::string& text) {
    settle(m_instagram_name, text, TextValidator::validate(text, Limit::accountName), Widget::instagramName,
           true);
}

void ProfileEditor::validateFacebookUri(const std::string& text) {
    std::int32_t code = TextValidator::valid;
    if (!text.empty()) {
        // Two levels of optional: the outer one tells whether compiling was tried, the inner one
        // whether it worked. A failed compile is therefore remembered and not repeated, and each
        // later non-empty address gets patternError.
        if (!m_facebook_pattern) {
            m_facebook_pattern = m_seam.compile(Design::Profile::facebookUriPattern);
        }
        code = *m_facebook_pattern ? TextValidator::validate(text, **m_facebook_pattern, Limit::facebookUri)
                                   : static_cast<std::int32_t>(TextValidator::patternError);
    }
    settle(m_facebook_uri, text, code, Widget::facebookUri, true);
}

void ProfileEditor::validatePart(const std::string& part, const std::string& custom_part) {
    std::int32_t code = TextValidator::valid;
    // Any key other than "" and "custom" is accepted without a look at custom_part or at a
    // dictionary. So ("", "Kazoo") is a mismatch, ("custom", "Kazoo") is measured at 5 of 16
    // bytes, and ("guitar", "") is valid.
    if (part.empty()) {
        code = TextValidator::patternMismatch;
    } else if (part == Design::Profile::customPartKey) {
        code = TextValidator::validate(custom_part, Limit::customPartMinimum, Limit::customPart);
    }
    settle(m_part, custom_part, code, Widget::part, false);
}

void ProfileEditor::uploadProfile(const std::string& json) {
    const std::unique_ptr<ProfileParameter> record = JsonSerializer::deserialize<ProfileParameter>(json);
    const auto access = m_access.lock();
    if (!record || !access) {
        return;
    }
    // Read now because the record is local and gone when the answer arrives.
    const bool carries_visibility = record->visibility.has_value();
    const std::weak_ptr<ProfileEditor> weak = weak_from_this();
    const bool queued = access->uploadProfile(
        *record, [weak, dependency = m_dependency, carries_visibility](const WebResponse& response) {
            // Only asks whether the editor still exists; an answer that comes after its end posts
            // and notifies nothing.
            if (!weak.lock()) {
                return false;
            }
            if (!isSuccess(response)) {
                notify(Widget::uploadProfile, ServiceError::actionFailure);
                return false;
            }
            // ProfileManager subscribes to this key and downloads the profile again, which is how
            // the new values reach its getters.
            postKey(Notification::Key::profileUploaded);
            notify(Widget::uploadProfile, ServiceError::none);
            if (carries_visibility) {
                // Lowers the flag that ProfileManager::setProfile raises for a profile without a
                // nickname. An upload without visibility leaves the flag as it is.
                onNavigator(dependency,
                            [](NavigatorDelegate& navigator) { navigator.setShouldEditProfile(false); });
            }
            return true;
        });
    reportIfRefused(queued, Widget::uploadProfile);
}

void ProfileEditor::uploadPart(const std::string& json) {
    const std::unique_ptr<PartParameter> record = JsonSerializer::deserialize<PartParameter>(json);
    const auto access = m_access.lock();
    if (!record || !access) {
        return;
    }
    const std::weak_ptr<ProfileEditor> weak = weak_from_this();
    const bool queued = access->uploadPart(*record, [weak](const WebResponse& response) {
        if (!weak.lock()) {
            return false;
        }
        if (!isSuccess(response)) {
            notify(Widget::uploadPart, ServiceError::actionFailure);
            return false;
        }
        // This key also starts a profile download in ProfileManager, since the last played part
        // arrives inside the profile.
        postKey(Notification::Key::partUploaded);
        notify(Widget::uploadPart, ServiceError::none);
        return true;
    });
    reportIfRefused(queued, Widget::uploadPart);
}

void ProfileEditor::linkTwitter() {
    const auto access = m_access.lock();
    if (!access) {
        return;
    }
    const std::weak_ptr<ProfileEditor> weak = weak_from_this();
    const bool queued = access->linkTwitter([weak, dependency = m_dependency](const WebResponse& response) {
        if (!weak.lock()) {
            return false;
        }
        if (!isSuccess(response)) {
            notify(Widget::linkTwitter, ServiceError::actionFailure);
            return false;
        }
        const std::unique_ptr<TwitterLinkageResponse> answer =
            JsonSerializer::deserialize<TwitterLinkageResponse>(response.body);
        if (!answer) {
            return false;
        }
        // Only a page of the secure web may open outside: an empty or other address would hand the
        // desktop whatever the answer held.
        if (!isOpenable(answer->url)) {
            notify(Widget::linkTwitter, ServiceError::actionFailure);
            return false;
        }
        // Success here sends neither a notification nor a bus key; opening the page is its one
        // effect. The address is copied into the call because the answer is destroyed when this
        // callback returns.
        onNavigator(dependency,
                    [address = answer->url](NavigatorDelegate& navigator) { navigator.openUri(address); });
        return true;
    });
    reportIfRefused(queued, Widget::linkTwitter);
}

void ProfileEditor::unlinkTwitter() {
    const auto access = m_access.lock();
    if (!access) {
        return;
    }
    const std::weak_ptr<ProfileEditor> weak = weak_from_this();
    const bool queued = access->unlinkTwitter([weak](const WebResponse& response) {
        if (!weak.lock()) {
            return false;
        }
        if (!isSuccess(response)) {
            notify(Widget::unlinkTwitter, ServiceError::actionFailure);
            return false;
        }
        // ProfileManager reacts with a new download, so its link getters change when that profile
        // arrives, not at this point.
        postKey(Notification::Key::twitterUnlinked);
        notify(Widget::unlinkTwitter, ServiceError::none);
        return true;
    });
    reportIfRefused(queued, Widget::unlinkTwitter);
}

void ProfileEditor::reportIfRefused(bool queued, std::int32_t widget) {
    if (!queued) {
        notify(widget, ServiceError::actionFailure);
    }
}

// Must stay free of editor state, as callbacks run it on the web client's worker. The widget
// number is what tells the four operations' outcomes apart.
void ProfileEditor::notify(std::int32_t widget, const ServiceError& error) {
    ServiceNotification notification;
    notification.serviceId = Identifier::Service::profileEditor;
    notification.widgetId = widget;
    notification.transactionId = -1;
    notification.error = error;
    BridgeBroadcaster::post(notification);
}

}  // namespace VELTRANO
