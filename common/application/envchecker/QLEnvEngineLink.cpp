/*
 * Bridges the checker's plain function-pointer callbacks to the engine by passing the engine as
 * the untyped context, which each callback casts back to `QLApp`. The engine must therefore
 * outlive the attachment.
 */
#include "QLEnvEngineLink.h"

#include <QLAppEntry.h>
#include <QLApp.h>

namespace qlenv {

namespace {

void notifyThroughEngine(void* context, std::int32_t widget_id, std::int32_t panel_id) {
    QLAppNotifyToUIFromEnvChecker(static_cast<QLApp*>(context), widget_id, panel_id);
}

void processThroughEngine(void* context, IQLEnvCheckerModel* model) {
    QLAppProcessEvtCheckerEvent(static_cast<QLApp*>(context), model);
}

}  // namespace

void attachEnvCheckerToEngine(QLApp& app, IQLEnvCheckerModel& model) {
    QLApp* engine = &app;
    model.SetNotifyFunc(engine, notifyThroughEngine);
    model.SetRequestProcessToUIFunc(engine, processThroughEngine);
}

void detachEnvCheckerFromEngine(IQLEnvCheckerModel& model) {
    // Context and function are cleared together, so no engine pointer stays behind.
    model.SetNotifyFunc(nullptr, nullptr);
    model.SetRequestProcessToUIFunc(nullptr, nullptr);
}

}  // namespace qlenv
