#pragma once

#include "IQLEnvCheckerModel.h"

class QLApp_;

namespace qlenv {

inline constexpr int kEnvCheckerPanelId = 14;

/**
 * Connects the checker to the engine: panel 14 of the engine's `Target` answers the checker's widgets,
 * the checker's changes are announced through the engine (`QLAppNotifyToUIFromEnvChecker`) and its
 * processing requests become main-queue tasks (`QLAppProcessEvtCheckerEvent`). Main thread.
 */
void attachEnvCheckerToEngine(QLApp_& app, IQLEnvCheckerModel& model);

/** Undoes `attachEnvCheckerToEngine`: panel 14 answers the undefined widget, callbacks do nothing. */
void detachEnvCheckerFromEngine(QLApp_& app, IQLEnvCheckerModel& model);

}  // namespace qlenv
