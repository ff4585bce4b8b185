#pragma once
/* API table rows of the eject, audio-format change and room connection operations: X(id, handler, restricted). */

#define RTP_SES_API_LIFECYCLE_OPS(X)
