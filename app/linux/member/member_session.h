#pragma once

#include "member_options.h"

#include <atomic>
#include <cstdio>

namespace VELTRANO::Member {

/** Runs one member of `options`' room, reporting on `out` and errors on `err`, until its output is
 *  written (and, with --hold, until `stop`), or `stop` leaves the room early. Returns the exit status:
 *  0 done, 1 the join failed, an expected partner was never added or the output failed. */
/** Asks the running session to report the tones of its latest output ("tones in output: ...") soon.
 *  Only sets a flag: safe in a signal handler. */
void requestToneReport();

/** Also 3: the engine left the room by itself while it was held (restore given up, or removed); the
 *  leave reason is on `err`. */
int runMemberSession(const MemberOptions& options, std::FILE* out, std::FILE* err,
                     const std::atomic<bool>& stop);

}  // namespace VELTRANO::Member
