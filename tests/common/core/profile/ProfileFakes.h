#pragma once

// The people managers' neighbours as their tests see them: web accesses that keep each request's callback
// for the test to answer (or refuses, as a full web client does), and a navigator that writes down the
// calls that reach it.

#include <NavigatorDelegate.h>
#include <ProfileAccessDelegate.h>
#include <ProfileEditorAccessDelegate.h>
#include <ProfileEditorDependency.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veltrano_test {

/** The requests a fake web access was asked for, each callback kept until the test answers it. */
class KeptRequests {
public:
    bool queues = true;
    std::map<std::string, VELTRANO::WebResultCallback> pending;
    std::vector<std::string> requested;

protected:
    bool keep(const std::string& what, VELTRANO::WebResultCallback callback) {
        requested.push_back(what);
        if (queues) {
            pending[what] = std::move(callback);
        }
        return queues;
    }
    /** Answers the last request of `what`: success with `body`, or the transport result given; the
     *  callback stays for another attempt when `again`. */
    bool answerKept(const std::string& what, const std::string& body, std::int32_t result, bool again) {
        const auto found = pending.find(what);
        EXPECT_NE(found, pending.end()) << what << " was not requested";
        if (found == pending.end()) {
            return false;
        }
        VELTRANO::WebResultCallback callback = found->second;
        if (!again) {
            pending.erase(found);
        }
        return callback(VELTRANO::WebResponse{result, {}, result == 0 ? body : std::string()});
    }
};

/** The web service as the profile manager reaches it. */
class ProfileDownloads final : public VELTRANO::ProfileAccessDelegate, public KeptRequests {
public:
    bool downloadAvatarCatalog(VELTRANO::WebResultCallback callback) override {
        return keep("avatar", std::move(callback));
    }
    bool downloadSpecialAvatarCatalog(VELTRANO::WebResultCallback callback) override {
        return keep("special", std::move(callback));
    }
    bool downloadGenreDictionary(VELTRANO::WebResultCallback callback) override {
        return keep("genres", std::move(callback));
    }
    bool downloadProductDictionary(VELTRANO::WebResultCallback callback) override {
        return keep("products", std::move(callback));
    }
    bool downloadPartDictionary(VELTRANO::WebResultCallback callback) override {
        return keep("parts", std::move(callback));
    }
    bool downloadMyProfile(VELTRANO::WebResultCallback callback) override {
        return keep("profile", std::move(callback));
    }
    bool downloadMyActivities(VELTRANO::WebResultCallback callback) override {
        return keep("activities", std::move(callback));
    }

    /** Answers the last request of `what` once: success with `body`, or the transport result given. */
    bool answer(const std::string& what, const std::string& body, std::int32_t result = 0) {
        return answerKept(what, body, result, false);
    }
};

/** The web service as the profile editor reaches it. */
class ProfileEditorAccess final : public VELTRANO::ProfileEditorAccessDelegate, public KeptRequests {
public:
    bool uploadProfile(const VELTRANO::ProfileParameter& parameter,
                       VELTRANO::WebResultCallback callback) override {
        profiles.push_back(parameter);
        return keep("profile", std::move(callback));
    }
    bool uploadPart(const VELTRANO::PartParameter& parameter, VELTRANO::WebResultCallback callback) override {
        parts.push_back(parameter);
        return keep("part", std::move(callback));
    }
    bool linkTwitter(VELTRANO::WebResultCallback callback) override {
        return keep("link", std::move(callback));
    }
    bool unlinkTwitter(VELTRANO::WebResultCallback callback) override {
        return keep("unlink", std::move(callback));
    }
    bool deleteProfile(VELTRANO::WebResultCallback callback) override {
        return keep("delete", std::move(callback));
    }

    /** Answers the last request of `what`, kept for a second attempt: success with `body`, or `result`. */
    bool answer(const std::string& what, const std::string& body = "{}", std::int32_t result = 0) {
        return answerKept(what, body, result, true);
    }

    std::vector<VELTRANO::ProfileParameter> profiles;
    std::vector<VELTRANO::PartParameter> parts;
};

class RecordingNavigator final : public VELTRANO::NavigatorDelegate {
public:
    void setTutorialPresented(const std::string&, bool) override {}
    void setShouldEditProfile(bool flag) override { should_edit.push_back(flag); }
    void setShouldAlertAccountDeletion(bool) override {}
    void triggerNavigation(int32_t, const std::string&) override {}
    void openUri(const std::string& uri) override { opened.push_back(uri); }
    void presentLocalContent(const std::string&) override {}
    void checkUpdate(bool) override {}
    void setUpdateCheckState(VELTRANO::UpdateCheckState, bool) override {}
    void alertVstMultiBool() override {}
    void setShouldAlertExternalLink(bool) override {}
    void setZoomFactor(int64_t) override {}
    void setChatFontSizeOffset(int64_t) override {}
    void setDisabledGpu(bool) override {}

    std::vector<bool> should_edit;
    std::vector<std::string> opened;
};

class ProfileEditorNeighbours final : public VELTRANO::ProfileEditorDependency {
public:
    std::shared_ptr<VELTRANO::NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
};

}  // namespace veltrano_test
