#include "QLAppEntry.h"

#include "QLAppEngine.h"

#include <IQLEnvCheckerModel.h>
#include <MainQueue.h>

namespace {

QLApp_* asEngine(QLApp* app) {
    return dynamic_cast<QLApp_*>(app);
}

}  // namespace

QLApp* QLApplicationNew() {
    try {
        return new QLApp_();
    } catch (...) {
        return nullptr;
    }
}

void QLAppDisplayMessage(QLApp* app, int message_id) {
    if (QLApp_* engine = asEngine(app)) {
        engine->display_message(message_id);
    }
}

void QLAppNotifyToUI(QLApp* app, int widget_id, int panel_id) {
    if (QLApp_* engine = asEngine(app)) {
        engine->notify_to_ui(widget_id, panel_id, std::string());
    }
}

void QLAppNotifyToUI(const QLWidget* widget) {
    if (widget != nullptr) {
        QLAppNotifyToUI(widget->app, widget->widget_id, widget->panel_id);
    }
}

void QLAppNotifyToUIFromEnvChecker(QLApp* app, int widget_id, int panel_id) {
    QLAppNotifyToUI(app, widget_id, panel_id);
}

void QLAppProcessEvtCheckerEvent(QLApp* app, qlenv::IQLEnvCheckerModel* model) {
    // Runs on the checker's worker too: no engine call here, only the hand-over to the main thread.
    if (app == nullptr || model == nullptr) {
        return;
    }
    VELTRANO::MainQueue::postToMain([model] { model->DoProcess(); });
}

void QLAppChangeDriver(QLApp* app) {
    if (QLApp_* engine = asEngine(app)) {
        engine->change_driver();
    }
}

void QLAppChangeMonitorType(QLApp* app, int monitor_type) {
    if (QLApp_* engine = asEngine(app)) {
        engine->change_monitor_type(monitor_type);
    }
}

bool QLAppChangeBufferSize(QLApp* app) {
    QLApp_* engine = asEngine(app);
    return engine == nullptr || engine->change_buffer_size();
}
