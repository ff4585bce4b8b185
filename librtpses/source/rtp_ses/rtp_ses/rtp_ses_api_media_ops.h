#pragma once
/* API table rows of the media and device operations: volumes, meters, alarm sounds, limiters, reverb, backing track: X(id, handler, restricted). */

#define RTP_SES_API_MEDIA_OPS(X)
