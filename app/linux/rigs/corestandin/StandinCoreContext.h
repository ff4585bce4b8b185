#pragma once

#include "StandinActivityController.h"
#include "StandinLogContext.h"
#include "StandinProfile.h"
#include "StandinReception.h"
#include <SettingsManager.h>
#include "StandinUriDataSource.h"

#include <QLAppDependency.h>

#include <memory>
#include <mutex>

namespace VELTRANO::CoreStandin {

/**
 * The core's services for the engine's tests and the headless program, until the composition root
 * exists: each accessor gives what `parts` holds, empty where nothing is set. Managers that come with
 * later work (lifecycle, studio, profile editing) are set by whoever provides them. Any thread.
 */
class StandinCoreContext final : public QLAppDependency {
public:
    struct Parts {
        std::shared_ptr<UriDataSource> uri_data_source;
        std::shared_ptr<SettingsManager> settings_manager;
        std::shared_ptr<LifecycleDataSource> lifecycle_data_source;
        std::shared_ptr<LifecycleDelegate> lifecycle_delegate;
        std::shared_ptr<AccountDataSource> account_data_source;
        std::shared_ptr<ProfileDataSource> profile_data_source;
        std::shared_ptr<ProfileDelegate> profile_delegate;
        std::shared_ptr<ReceptionDataSource> reception_data_source;
        std::shared_ptr<StudioDataSource> studio_data_source;
        std::shared_ptr<StudioDelegate> studio_delegate;
        std::shared_ptr<ActivityControllerDelegate> activity_controller_delegate;
    };

    explicit StandinCoreContext(Parts parts = {}) : m_parts(std::move(parts)) {}

    /**
     * A context with every stand-in of this folder made (endpoints unset, no settings manager, no
     * nominee, no profile) and `account` as the account; the other managers empty.
     */
    static std::shared_ptr<StandinCoreContext> makeDefault(
        std::shared_ptr<AccountDataSource> account = nullptr) {
        Parts parts;
        parts.uri_data_source = std::make_shared<StandinUriDataSource>();
        parts.account_data_source = std::move(account);
        parts.profile_data_source = std::make_shared<StandinProfile>();
        parts.reception_data_source = std::make_shared<StandinReception>();
        parts.activity_controller_delegate = std::make_shared<StandinActivityController>();
        return std::make_shared<StandinCoreContext>(std::move(parts));
    }

    /** Replaces what the accessors give. */
    void setParts(Parts parts) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parts = std::move(parts);
    }
    Parts parts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_parts;
    }

    std::shared_ptr<UriDataSource> uriDataSource() const override { return parts().uri_data_source; }
    std::shared_ptr<SettingsManagerDataSource> settingsManagerDataSource() const override {
        return parts().settings_manager;
    }
    std::shared_ptr<SettingsManagerDelegate> settingsManagerDelegate() const override {
        return parts().settings_manager;
    }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override {
        return parts().lifecycle_data_source;
    }
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override {
        return parts().lifecycle_delegate;
    }
    std::shared_ptr<AccountDataSource> accountDataSource() const override {
        return parts().account_data_source;
    }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override {
        return parts().profile_data_source;
    }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return parts().profile_delegate; }
    std::shared_ptr<ReceptionDataSource> receptionDataSource() const override {
        return parts().reception_data_source;
    }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return parts().studio_data_source; }
    std::shared_ptr<StudioDelegate> studioDelegate() const override { return parts().studio_delegate; }
    std::shared_ptr<ActivityControllerDelegate> activityControllerDelegate() const override {
        return parts().activity_controller_delegate;
    }

private:
    mutable std::mutex m_mutex;
    Parts m_parts;
};

}  // namespace VELTRANO::CoreStandin
