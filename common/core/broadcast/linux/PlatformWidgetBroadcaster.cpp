/*
 * Forwards each call unchanged to the Linux implementation, which holds the switch and does the
 * thread check, so this class keeps no state.
 */
#include "PlatformWidgetBroadcaster.h"

#include "PlatformWidgetBroadcasterLinux.h"

namespace VELTRANO {

void PlatformWidgetBroadcaster::setEnabled(bool enabled) {
    PlatformWidgetBroadcasterLinux::setEnabled(enabled);
}

bool PlatformWidgetBroadcaster::isEnabled() {
    return PlatformWidgetBroadcasterLinux::isEnabled();
}

void PlatformWidgetBroadcaster::requestMainThreadPost(QLWidgetBinder* widget, const std::string& entity_id) {
    PlatformWidgetBroadcasterLinux::postOnMainThread(widget, entity_id);
}

}  // namespace VELTRANO
