#pragma once

#include "member_options.h"

#include <doorbell.h>

#include <atomic>
#include <cstdio>

namespace VELTRANO::Member {

/** Asks the running session to report the tones of its latest output ("tones in output: ...") once it
 *  next wakes; ring its bell after. Only sets a flag: safe in a signal handler. */
void requestToneReport();

/** Runs one member of `options`' room, reporting on `out` and errors on `err`, until its output is
 *  written (and, with --hold, until `stop`), or `stop` leaves the room early. The program's thread
 *  sleeps on `wake`, which must be rung after `stop` is set or a tone report requested. Returns the exit
 *  status: 0 done, 1 the join failed, an expected partner was never added or the output failed; 3 the
 *  engine left the room by itself while it was held (restore given up, or removed), the leave reason
 *  on `err`. */
int runMemberSession(const MemberOptions& options, std::FILE* out, std::FILE* err,
                     const std::atomic<bool>& stop, MemberWiring::Doorbell& wake);

}  // namespace VELTRANO::Member
