// Entering a room and the engine's state reset after leaving it; the main panel's join buttons and its
// out-of-room view states.
#include "QLAppEngine.h"

#include "QLJoinRequest.h"
#include "QLMainWidgets.h"
#include "QLRoomStaySendState.h"

#include <QLAppDependency.h>
#include <QLPanelMember.h>
#include <Studio.h>
#include <UriDataSource.h>

#include <algorithm>
#include <array>

namespace {

// The first is shown once the session engine has taken the request, the second for a failed check
// as well as for a refused request.
constexpr int kMessageJoining = 5;
constexpr int kMessageJoinFailed = 7;

// Sent to the own console by leave() in place of whatever its faders hold.
constexpr std::uint8_t kCentreVolume = 127;
constexpr std::uint8_t kCentrePan = 127;

// Overwrites a password's bytes before its storage goes back to the allocator.
void wipe(std::string& secret) {
    // Has to run before clear(), which sets the length to 0 and would leave the fill no characters
    // to overwrite.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

// Sends a join request and returns whether the session engine took it. True does not yet mean
// being in the room: the session state is then 1, and 2 stands for in session. On false the
// session state and the view cells are unchanged.
bool QLApp_::join(int join_mode, const std::string& room_id, const std::string& password) {
    const auto prefs = preferences();
    const auto uri = uriDataSource();
    // Linked-room joins belong to the room connection, not to the join buttons.
    const bool known_mode = join_mode >= 0 && join_mode <= static_cast<int>(RTP_SES_JOIN_TIME_LIMITED);
    if (!prefs || !uri || !known_mode || !getStudioRoomProperty()) {
        display_message(kMessageJoinFailed);
        return false;
    }

    QL_SQ_TUPLE quality;
    sq_params_from_sq_type(prefs->getSoundQualityType(), quality.rate_class, quality.codec_class,
                           quality.channels);
    RTP_SES_JOININFO request =
        QLJoinRequest::build(static_cast<RTP_SES_JOIN_MODE>(join_mode), room_id, password, quality,
                             static_cast<std::uint32_t>(selected_sample_rate()), uri->getRtpDscp());
    const std::uint32_t result = rtp_ses_Join(&m_ses_ctx, &request);
    // Done before the result is looked at, so the success path and the failure path both leave
    // with the request's password cleared.
    wipe(request.password);
    if (result != 0) {
        display_message(kMessageJoinFailed);
        return false;
    }

    m_join_id = static_cast<std::uint32_t>(request.join_id);
    m_session_state = 1;
    QLMainWidgets& main = mainWidgets();
    // This cell also serves as the mark of a time-limited entry: the recording handlers read it to
    // refuse a start. initialize_view_state() hides it again.
    if (join_mode == static_cast<int>(RTP_SES_JOIN_TIME_LIMITED)) {
        main.time_limited_cell = QL_VIEW_STATE_SHOW;
    }
    main.nickname_cell = QL_VIEW_STATE_NOOP;
    main.room_entry_cell = QL_VIEW_STATE_NOOP;
    main.join_cell = QL_VIEW_STATE_HIDE;
    main.in_session_cell = QL_VIEW_STATE_SHOW;
    main.remaining_time_cell = QL_VIEW_STATE_NOOP;
    display_message(kMessageJoining);
    notify_to_ui(-1, 0, "");
    return true;
}

// Resets the engine's own state after the session has been left; do_leave_with_log() calls
// rtp_ses_Leave() beforehand. The session state must be 0 before initialize_view_state(), because
// the join buttons' state is worked out from it.
void QLApp_::leave() {
    QLMainWidgets& main = mainWidgets();
    m_session_state = 0;
    m_time_limited = false;
    main.remaining_time.value = 0;
    main.login_state.value = main.service_user_id.text.empty() ? 0 : 1;
    m_join_id = 0;
    m_room_connection_state = 0;

    initialize_view_state();
    notify_to_ui(&main.login_state);
    notify_to_ui(-1, 0, "");
    initialize_join_buttons_toggle_check();
    roomStayState().deactivate();

    if (QLPanelMember* own = getStudio().getPanelMember(getClientId())) {
        m_levels.sendConsole(true, kCentreVolume, kCentrePan, own->member_id);
    }
    apply_user_profile();
}

// Shows the join cell when a room nickname is present and there is either a user id or session
// state 2. With a user id and an empty nickname the result is NOOP; typing a nickname turns it
// into SHOW and returns true. The caller uses the result to decide whether to announce the
// buttons.
bool QLApp_::update_join_buttons_view_state() {
    QLMainWidgets& main = mainWidgets();
    QL_VIEW_STATE next = QL_VIEW_STATE_NOOP;
    if (m_session_state == 2 || !main.service_user_id.text.empty()) {
        next = main.room_nick.text.empty() ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
    }
    if (next == main.join_cell) {
        return false;
    }
    main.join_cell = next;
    update_message(0);
    return true;
}

void QLApp_::initialize_join_buttons_toggle_check() {
    QLMainWidgets& main = mainWidgets();
    for (QLWgtButton* button : {&main.join_owner, &main.join_member, &main.join_time_limited}) {
        button->on_state = false;
    }
}

// Returns the first button that is on, in the order owner, member, time-limited, or null when none
// is, so callers must test the result.
QLWgtButton* QLApp_::checked_join_button() {
    QLMainWidgets& main = mainWidgets();
    for (QLWgtButton* button : {&main.join_owner, &main.join_member, &main.join_time_limited}) {
        if (button->Value() == 1) {
            return button;
        }
    }
    return nullptr;
}

void QLApp_::initialize_view_state() {
    QLMainWidgets& main = mainWidgets();
    main.nickname_cell = m_nickname_locked ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
    main.room_entry_cell = QL_VIEW_STATE_SHOW;
    // join() hid the join cell, so it is worked out afresh here from the user id and the nickname
    // rather than simply shown.
    update_join_buttons_view_state();
    main.remaining_time_cell = QL_VIEW_STATE_HIDE;
    for (QL_VIEW_STATE* cell :
         {&main.in_session_cell, &main.indicator29_cell, &main.widget31_cell, &main.time_limited_cell,
          &main.connect_cell, &main.cancel_cell, &main.connection_status_cell}) {
        *cell = QL_VIEW_STATE_HIDE;
    }
    // Stays at NOOP until do_edit_recf() receives a file name during a session.
    main.recording_cell = QL_VIEW_STATE_NOOP;
    main.session_text.text.clear();
    main.room_tag.value = 0;
    main.session_text2.text.clear();
}
