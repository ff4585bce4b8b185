#pragma once

#include "ILifecycle.h"

#include <BroadcastProvider.h>
#include <Notification.h>
#include <WidgetBroadcastProvider.h>

#include <atomic>
#include <memory>

namespace VELTRANO {

/**
 * The single holder of the application, login, login-processing, profile and session states. Each state
 * is a widget of the lifecycle panel (26, widgets 1 to 5); the login, login-processing and session states
 * are also posted on the bus (keys 1, 2, 3) with the new value under "appendice". Make it with
 * `std::make_shared`. Writes may come from any thread (the login worker writes the login states).
 */
class Lifecycle final : public std::enable_shared_from_this<Lifecycle>,
                        public ILifecycle,
                        public BroadcastProvider,
                        public WidgetBroadcastProvider {
public:
    static constexpr int64_t kAppStateWidget = 1;
    static constexpr int64_t kLoginStateWidget = 2;
    static constexpr int64_t kLoginProcessingStateWidget = 3;
    static constexpr int64_t kProfileStateWidget = 4;
    static constexpr int64_t kSessionStateWidget = 5;

    /** `manager`: the widget manager of the lifecycle panel. */
    explicit Lifecycle(const std::shared_ptr<WidgetManager>& manager);
    ~Lifecycle() override = default;
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;
    Lifecycle(Lifecycle&&) = delete;
    Lifecycle& operator=(Lifecycle&&) = delete;

    /** Follows `profileUpdated` (8): each one sets the profile state 1. */
    void initialize();

    /** Sets the five states to 0 in order (announcing each), then leaves the bus. */
    void finalize();

    AppState getAppState() const override { return m_app_state.load(); }
    LoginState getLoginState() const override { return m_login_state.load(); }
    LoginProcessingState getLoginProcessingState() const override { return m_login_processing_state.load(); }
    ProfileState getProfileState() const override { return m_profile_state.load(); }
    SessionState getSessionState() const override { return m_session_state.load(); }
    bool hasLoginContext() const override { return m_login_context.load(); }

    void setAppState(AppState state) override;
    void setLoginState(LoginState state) override;
    void setLoginProcessingState(LoginProcessingState state) override;
    void setSessionState(SessionState state) override;

    /** Set only by the lifecycle itself (on `profileUpdated`) and by `finalize`. */
    void setProfileState(ProfileState state);

private:
    template <typename State>
    void post(Notification::Key key, State state) const;

    void subscribe();
    void unsubscribe();

    std::atomic<AppState> m_app_state{AppState::notRunning};
    std::atomic<LoginState> m_login_state{LoginState::unknown};
    std::atomic<LoginProcessingState> m_login_processing_state{LoginProcessingState::idle};
    std::atomic<ProfileState> m_profile_state{ProfileState::none};
    std::atomic<SessionState> m_session_state{SessionState::none};
    std::atomic<bool> m_login_context{false};
};

}  // namespace VELTRANO
