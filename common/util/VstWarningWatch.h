#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <string>

namespace VELTRANO {

/**
 * The main thread's end of the I/O thread's duplicate-instance warnings: the I/O thread only counts a
 * request and signals smem_io_NotifyFd(); this watch turns each request into one call of the handler
 * with SMEM_IO_VSTWARN_URL on the main thread (showing the warning, or opening its page, may block or
 * start a process, which the I/O thread must never do).
 *
 * Main thread only: construct, destroy and call `takePending` on the thread that iterates `context`.
 */
class VstWarningWatch final {
public:
    using Handler = std::function<void(const std::string& url)>;

    /** Watches the notifier on `context` (the default main context when null). Without a notifier
     *  (smem_io_NotifyFd() -1) nothing is attached and only `takePending` delivers. */
    explicit VstWarningWatch(Handler handler, GMainContext* context = nullptr);
    ~VstWarningWatch();
    VstWarningWatch(const VstWarningWatch&) = delete;
    VstWarningWatch& operator=(const VstWarningWatch&) = delete;
    VstWarningWatch(VstWarningWatch&&) = delete;
    VstWarningWatch& operator=(VstWarningWatch&&) = delete;

    /** True when a source watches the notifier on the context. */
    bool isAttached() const { return m_source != nullptr; }

    /** Delivers the pending requests now (for loops that do not iterate GLib); returns their number. */
    uint32_t takePending();

private:
    static gboolean onReadable(gint fd, GIOCondition condition, gpointer user_data);

    Handler m_handler;
    GSource* m_source = nullptr;
};

}  // namespace VELTRANO
