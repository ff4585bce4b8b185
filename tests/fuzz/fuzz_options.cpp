// Sanitizer defaults for every fuzz target, so that a target run by hand reports as run_all.sh does:
// a stack trace and a stop on the first report, with the project's suppressions. The environment's
// UBSAN_OPTIONS still win.
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:suppressions=" VELTRANO_FUZZ_DIR "/ubsan.supp";
}
