#include "VstWarningWatch.h"

#include "smem_io.h"

#include <glib-unix.h>

#include <utility>

namespace VELTRANO {

VstWarningWatch::VstWarningWatch(Handler handler, GMainContext* context) : m_handler(std::move(handler)) {
    const int fd = smem_io_NotifyFd();
    if (fd < 0) {
        return;
    }
    m_source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_name(m_source, "veltrano-vstwarn");
    g_source_set_callback(m_source, G_SOURCE_FUNC(&VstWarningWatch::onReadable), this, nullptr);
    g_source_attach(m_source, context != nullptr ? context : g_main_context_default());
}

VstWarningWatch::~VstWarningWatch() {
    if (m_source != nullptr) {
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }
}

uint32_t VstWarningWatch::takePending() {
    // Taking also drains the notifier, so the source stops being ready.
    const uint32_t count = smem_io_TakeVstWarnings();
    for (uint32_t i = 0; i < count && m_handler; ++i) {
        m_handler(SMEM_IO_VSTWARN_URL);
    }
    return count;
}

gboolean VstWarningWatch::onReadable(gint, GIOCondition, gpointer user_data) {
    static_cast<VstWarningWatch*>(user_data)->takePending();
    return G_SOURCE_CONTINUE;
}

}  // namespace VELTRANO
