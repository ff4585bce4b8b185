#pragma once

// A private X server for tests that drive real GTK widgets: Xvfb started once per test program, its
// display number read from the pipe it writes it to, stopped by its pid at the end. GTK is initialised
// on it. Tests wait on conditions by running the main loop, never on the clock alone.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace gtk_test {

class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GTK_THEME", "Adwaita", 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display for GTK";
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

/** Runs the main loop until `done` holds; false after 20 s of waiting. */
inline bool runUntil(const std::function<bool()>& done) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    // A heartbeat keeps the blocking iteration waking to look at the condition again.
    const guint heartbeat = g_timeout_add(
        5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(heartbeat);
    return met;
}

/** Runs whatever is pending on the main loop. */
inline void drain() {
    while (g_main_context_pending(nullptr)) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

}  // namespace gtk_test
