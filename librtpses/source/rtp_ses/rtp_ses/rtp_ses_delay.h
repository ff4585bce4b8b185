#pragma once

#include "rtp_ses_member_id.h"
#include "rtp_ses_types.h"

#include <cstdint>

struct RTP_SES_CTX;
