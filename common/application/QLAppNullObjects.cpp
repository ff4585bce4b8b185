/*
 * Hands out shared do-nothing objects, each built on its first instance() call and never to be
 * deleted by a caller.
 */
#include "QLAppNullObjects.h"

#include <QLWgtUndef.h>

QLWidgetBinder* QLAppDrvUndef::Target(int /*widget_id*/) {
    return QLAppWidgetUndefined();
}

// Writes all three outputs, so a caller never reads them uninitialised.
void QLAppDrvUndef::GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) {
    minimum = 0;
    maximum = 0;
    spread = 0.0;
}

QLAppDrvUndef& QLAppDrvUndef::instance() {
    static QLAppDrvUndef driver;
    return driver;
}

qlwebapi::QLWebApiDummy& qlwebapi::QLWebApiDummy::instance() {
    static QLWebApiDummy client;
    return client;
}

QLAppDefaultEventHook& QLAppDefaultEventHook::instance() {
    static QLAppDefaultEventHook hook;
    return hook;
}
