/*
 * Turns periodic loss figures into alert and step-down decisions, using two independent run
 * counters that start() resets.
 */
#include "QLLossRateState.h"

#include "QLMsecTime.h"

void QLLossRateState::start(std::uint32_t now_msec) {
    m_next_evaluation_msec = now_msec + kPeriodMsec;
    m_alerting = false;
    m_alert_counter = 0;
    m_step_down_counter = 0;
}

bool QLLossRateState::OnYield(std::uint32_t now_msec, std::uint32_t a, std::uint32_t b, Outcome& out) {
    if (!QLMsecTime::reached(m_next_evaluation_msec, now_msec)) {
        return false;
    }
    m_next_evaluation_msec += kPeriodMsec;
    out = Outcome{};

    // The counter counts evaluations that point toward the other alert state; any other resets it.
    const bool heavy = a >= kAlertPercent || b >= kAlertPercent;
    if (heavy != m_alerting) {
        // Compares the old value: the eighth evaluation in a row reads 7 and flips the state, 4
        // seconds' worth of periods.
        if (m_alert_counter++ >= kAlertCount) {
            m_alerting = heavy;
            (heavy ? out.alert_on : out.alert_off) = true;
            m_alert_counter = 0;
        }
    } else {
        m_alert_counter = 0;
    }

    if (a >= kStepDownPercent || b >= kStepDownPercent) {
        // Clearing the counter after a request means the next one takes sixteen more evaluations
        // in a row.
        if (m_step_down_counter++ >= kStepDownCount) {
            out.step_down = true;
            m_step_down_counter = 0;
        }
    } else {
        m_step_down_counter = 0;
    }
    return true;
}
