/*
 * Builds netc_ErrorName over NETC_ERROR_TABLE, with "unknown" as the fallback name.
 */
#include "netc.h"

#include <rtp_result_lookup.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(NETC_ERROR_TABLE, netc_ErrorName, uint32_t, "unknown")
