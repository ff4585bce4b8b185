#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** What the core asks the navigator to show; each request is announced to the shell. Main thread. */
class NavigatorDelegate {
public:
    virtual ~NavigatorDelegate() = default;

    /** Opens an address in the system browser. */
    virtual void openUri(const std::string& uri) = 0;
    /** Shows a local file in the platform's file manager. */
    virtual void presentLocalContent(const std::string& path) = 0;
    /** Announces navigation widget `widget_id` with `entity_id` (widget 6 with a tool id opens that tool). */
    virtual void triggerNavigation(int32_t widget_id, const std::string& entity_id) = 0;
    /** Whether the next start tells the user that the member profile was deleted. */
    virtual void setShouldAlertAccountDeletion(bool should_alert) { (void)should_alert; }

protected:
    NavigatorDelegate() = default;
    NavigatorDelegate(const NavigatorDelegate&) = default;
    NavigatorDelegate& operator=(const NavigatorDelegate&) = default;
    NavigatorDelegate(NavigatorDelegate&&) = default;
    NavigatorDelegate& operator=(NavigatorDelegate&&) = default;
};

}  // namespace VELTRANO
