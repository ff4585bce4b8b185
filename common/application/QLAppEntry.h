#include <QLApp.h>
#include <QLWidget.h>

#pragma once

namespace qlenv {
class IQLEnvCheckerModel;
}

/**
 * Plain entry points into the engine for the audio drivers, the driver selector and the environment
 * checker. Each takes the engine as it knows it, does nothing when that is null or not the engine object,
 * and runs on the calling thread, so callers call them on the main thread only.
 */

/** A new engine; the caller owns it (destroy through `delete`). Null if it cannot be made. */
QLApp* QLApplicationNew();

/** Shows message `message_id` (0 clears it) and announces the message widget. */
void QLAppDisplayMessage(QLApp* app, int message_id);

/** Announces (widget id, panel id) with an empty entity id. */
void QLAppNotifyToUI(QLApp* app, int widget_id, int panel_id);

/** Announces the widget with its own engine, widget id and panel id; its entity id is not passed. */
void QLAppNotifyToUI(const QLWidget* widget);

/** The environment checker's announcement: as `QLAppNotifyToUI(app, widget_id, panel_id)`. */
void QLAppNotifyToUIFromEnvChecker(QLApp* app, int widget_id, int panel_id);

/**
 * The environment checker asks for one `DoProcess`: posts a task to the main queue that calls the model's
 * `DoProcess`. Any thread (the checker's worker calls it too); nothing when the engine or model is null.
 */
void QLAppProcessEvtCheckerEvent(QLApp* app, qlenv::IQLEnvCheckerModel* model);

/** The driver selection changed: the engine continues the switch. */
void QLAppChangeDriver(QLApp* app);

/** The audio driver's monitor type changed. */
void QLAppChangeMonitorType(QLApp* app, int monitor_type);

/**
 * The chosen buffer size of a running audio driver changed: the driver is reopened at it now, unless
 * the settings panel is open (its close applies it). False when the reopen left the driver stopped; true
 * otherwise, also when there is no engine.
 */
bool QLAppChangeBufferSize(QLApp* app);

struct AUDFILE_METRONOME_CBPARAMS;
namespace qlwebapi {
struct NotifyEvent;
}

/** The metronome's click function (its thread): posts a click event to the engine given as `app`. */
void QLAppOnMetronomeClick(void* app, const AUDFILE_METRONOME_CBPARAMS* params);

/** The web-service client's notification function (its worker thread): posts the notification. */
void QLAppProcessWebApiNotification(void* app, const qlwebapi::NotifyEvent& event);

/** A device came or went (any thread): posts a device-reconnection event when both are given. */
void QLAppOnAudioDeviceConnectionChanged(QLApp* app, const char* device_name);
