#include "QLEnvEngineLink.h"

#include <QLAppEntry.h>
#include <QLApp_.h>

namespace qlenv {

namespace {

void notifyThroughEngine(void* context, std::int32_t widget_id, std::int32_t panel_id) {
    QLAppNotifyToUIFromEnvChecker(static_cast<QLApp*>(context), widget_id, panel_id);
}

void processThroughEngine(void* context, IQLEnvCheckerModel* model) {
    QLAppProcessEvtCheckerEvent(static_cast<QLApp*>(context), model);
}

}  // namespace

void attachEnvCheckerToEngine(QLApp_& app, IQLEnvCheckerModel& model) {
    IQLEnvCheckerModel* checker = &model;
    app.setPanelTarget(kEnvCheckerPanelId, [checker](int widget_id, const std::string& /*entity_id*/) {
        return checker->Target(widget_id, kEnvCheckerPanelId);
    });
    QLApp* engine = &app;
    model.SetNotifyFunc(engine, notifyThroughEngine);
    model.SetRequestProcessToUIFunc(engine, processThroughEngine);
}

void detachEnvCheckerFromEngine(QLApp_& app, IQLEnvCheckerModel& model) {
    app.setPanelTarget(kEnvCheckerPanelId, nullptr);
    model.SetNotifyFunc(nullptr, nullptr);
    model.SetRequestProcessToUIFunc(nullptr, nullptr);
}

}  // namespace qlenv
