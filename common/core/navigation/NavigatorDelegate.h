#pragma once

#include "UpdateCheckState.h"

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The navigator's write side: what the core and the pages ask it to show or change; each change is
 *  announced to the shell as a widget of the navigation panel. Main thread. */
class NavigatorDelegate {
public:
    virtual ~NavigatorDelegate() = default;

    /** Sets a tutorial's "presented" preference ("welcome", "lobby", "audioSettings", "studio"). */
    virtual void setTutorialPresented(const std::string& key, bool presented) = 0;
    virtual void setShouldEditProfile(bool flag) = 0;
    virtual void setShouldAlertAccountDeletion(bool flag) = 0;
    /** Announces navigation widget `widget_id` with `entity_id` (widget 6 with a tool id opens that tool). */
    virtual void triggerNavigation(int32_t widget_id, const std::string& entity_id) = 0;
    /** Opens an address in the system browser. */
    virtual void openUri(const std::string& uri) = 0;
    /** Shows a local file in the platform's file manager. */
    virtual void presentLocalContent(const std::string& path) = 0;
    /** Runs an update check on this thread (it blocks until the list came or the request timed out). */
    virtual void checkUpdate(bool automatic) = 0;
    virtual void setUpdateCheckState(UpdateCheckState state, bool automatic) = 0;
    /** The workstation plug-in found a further instance: the user is to be warned. */
    virtual void alertVstMultiBool() = 0;
    virtual void setShouldAlertExternalLink(bool flag) = 0;
    virtual void setZoomFactor(int64_t value) = 0;
    virtual void setChatFontSizeOffset(int64_t value) = 0;
    virtual void setDisabledGpu(bool flag) = 0;

protected:
    NavigatorDelegate() = default;
    NavigatorDelegate(const NavigatorDelegate&) = default;
    NavigatorDelegate& operator=(const NavigatorDelegate&) = default;
    NavigatorDelegate(NavigatorDelegate&&) = default;
    NavigatorDelegate& operator=(NavigatorDelegate&&) = default;
};

}  // namespace VELTRANO
