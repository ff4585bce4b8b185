#pragma once

#include "IQLEnvCheckerModel.h"

class QLApp;

namespace qlenv {

inline constexpr int kEnvCheckerPanelId = 14;

/**
 * Connects the checker's callbacks to the engine: its changes are announced through the engine
 * (`QLAppNotifyToUIFromEnvChecker`) and its processing requests become main-queue tasks
 * (`QLAppProcessEvtCheckerEvent`). Panel 14 of the engine's `Target` answers the checker the engine set
 * up itself; an engine shown another checker is given it through its seam. Main thread.
 */
void attachEnvCheckerToEngine(QLApp& app, IQLEnvCheckerModel& model);

/** Undoes `attachEnvCheckerToEngine`: the checker's callbacks do nothing. */
void detachEnvCheckerFromEngine(IQLEnvCheckerModel& model);

}  // namespace qlenv
