#pragma once

// veltrano-headless --core: one instance on the real composition root, the shell's start-up and
// shut-down around it, driven by a few commands on standard input.

#include <LocalRunOptions.h>

#include <string>
#include <vector>

namespace VELTRANO::Headless {

struct CoreShellOptions {
    /** The settings folder; empty: "Holzva/VELTRANO" under XDG_CONFIG_HOME (default ~/.config). */
    std::string folder;
    bool show_help = false;
    /** Holds logind's sleep inhibitor as the desktop program does ("--sleep-guard"). */
    bool sleep_guard = false;
    /** Own address, rendezvous host, local network only, the stand-in driver's tone and output. */
    LocalRun::Options local_run;
};

/** True when the command line asks for the core shell. */
bool wantsCoreShell(int argc, char** argv);

/** Parses the core shell's command line; false with the reason in *error. */
bool parseCoreShellOptions(const std::vector<std::string>& args, CoreShellOptions* options,
                           std::string* error);

/** The --core part of the --help text. */
std::string coreShellUsage();

/** The settings folder of `options`, with the environment's defaults. */
std::string coreSettingsFolder(const CoreShellOptions& options);

/** Runs the core shell until SIGTERM, SIGINT, "quit" or the end of standard input; the exit status. */
int runCoreShell(const CoreShellOptions& options);

}  // namespace VELTRANO::Headless
