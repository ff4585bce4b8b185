#include "Lifecycle.h"

#include <Broadcaster.h>

#include <string>

namespace VELTRANO {

Lifecycle::Lifecycle(const std::shared_ptr<WidgetManager>& manager) : WidgetBroadcastProvider(manager) {}

void Lifecycle::initialize() {
    subscribe();
}

void Lifecycle::finalize() {
    setAppState(AppState::notRunning);
    setLoginState(LoginState::unknown);
    setLoginProcessingState(LoginProcessingState::idle);
    setProfileState(ProfileState::none);
    setSessionState(SessionState::none);
    unsubscribe();
}

void Lifecycle::setAppState(AppState state) {
    m_app_state.exchange(state);
    if (state == AppState::notRunning) {
        m_login_context.exchange(false);
    }
    broadcastWidget(kAppStateWidget, std::string());
}

void Lifecycle::setLoginState(LoginState state) {
    m_login_state.exchange(state);
    if (state == LoginState::loggedIn) {
        m_login_context.exchange(true);
    }
    broadcastWidget(kLoginStateWidget, std::string());
    post(Notification::Key::loginState, state);
}

void Lifecycle::setLoginProcessingState(LoginProcessingState state) {
    m_login_processing_state.exchange(state);
    broadcastWidget(kLoginProcessingStateWidget, std::string());
    post(Notification::Key::loginProcessingState, state);
}

void Lifecycle::setSessionState(SessionState state) {
    m_session_state.exchange(state);
    broadcastWidget(kSessionStateWidget, std::string());
    post(Notification::Key::sessionState, state);
}

void Lifecycle::setProfileState(ProfileState state) {
    m_profile_state.exchange(state);
    broadcastWidget(kProfileStateWidget, std::string());
}

template <typename State>
void Lifecycle::post(Notification::Key key, State state) const {
    if (const auto main = broadcaster()) {
        Notification notification(key);
        notification.setPayload(Notification::appendiceGeneralKey, state);
        main->postOnMainThread(notification);
    }
}

void Lifecycle::subscribe() {
    const auto main = broadcaster();
    if (!main) {
        return;
    }
    main->subscribe(weak_from_this(), Notification::Key::profileUpdated,
                    [weak = weak_from_this()](const Notification&) {
                        if (const auto self = weak.lock()) {
                            self->setProfileState(ProfileState::loaded);
                        }
                    });
}

void Lifecycle::unsubscribe() {
    if (const auto main = broadcaster()) {
        main->unsubscribe(weak_from_this());
    }
}

}  // namespace VELTRANO
