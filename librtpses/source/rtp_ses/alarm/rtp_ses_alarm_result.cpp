/*
 * Expands the alarm result table into its name and message lookup functions.
 */
#include "rtp_ses_alarm.h"

#include <rtp_result_lookup.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_SES_ALARM_RESULTS, rtp_ses_alarm_ErrorName, int, "RTP_SES_ALARM_UNKNOWN")
RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_SES_ALARM_RESULTS, rtp_ses_alarm_ErrorText, int, "unknown result")
