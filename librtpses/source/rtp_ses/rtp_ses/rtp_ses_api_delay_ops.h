#pragma once
/* API table rows of the delay and receive-buffer operations: X(id, handler, restricted). */

#define RTP_SES_API_DELAY_OPS(X)
