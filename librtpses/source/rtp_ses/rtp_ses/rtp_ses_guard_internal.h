#pragma once
/* The engine thread's dispatch boundary: an exception thrown by a handler or a callback ends that one step,
 * is logged, and never ends the engine thread. */

#include <exception>

/** Logs "RTP-SES handler failed" with the exception text and the kind of step. Any thread. */
void rtp_ses_log_handler_failure(const char* what, const char* kind);

/** Runs `step`; returns false (after logging) when it threw. */
template <typename F>
bool rtp_ses_guarded(const char* kind, F&& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        rtp_ses_log_handler_failure(e.what(), kind);
    } catch (...) {
        rtp_ses_log_handler_failure("unknown exception", kind);
    }
    return false;
}
