#pragma once

#include "loopback_options.h"

#include <cstdio>

namespace VELTRANO::Loopback {

/** Runs the two-member loopback session of `options`, reporting on `out` and errors on `err`.
 *  Returns the exit status: 0 success, 1 the session failed. */
int runLoopbackSession(const LoopbackOptions& options, std::FILE* out, std::FILE* err);

}  // namespace VELTRANO::Loopback
