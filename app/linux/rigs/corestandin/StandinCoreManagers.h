#pragma once

#include "StandinJournal.h"

#include <CoreContext.h>

#include <memory>

namespace VELTRANO::CoreStandin {

class StandinActivityController;
class StandinProfile;
class StandinReception;
class StandinStudioManager;

/** The stand-ins the makers below made last, for a test or program to drive. */
struct StandinCoreManagers {
    std::shared_ptr<StandinProfile> profile;
    std::shared_ptr<StandinReception> reception;
    std::shared_ptr<StandinStudioManager> studio;
    std::shared_ptr<StandinActivityController> activity;
};

/**
 * Makers of a recording stand-in for every manager the core has no owner of yet, all writing into
 * `journal`; the stand-ins made are also put into `*made`. With `with_activity` the activity controller
 * is a recording one too (else the core's own). Main thread.
 */
CoreContext::Collaborators::Managers standinManagerMakers(const std::shared_ptr<StandinJournal>& journal,
                                                          const std::shared_ptr<StandinCoreManagers>& made,
                                                          bool with_activity);

}  // namespace VELTRANO::CoreStandin
