#pragma once

// veltrano-headless on the GLib main loop: the start-up order (machine layer, internal log, the room,
// each instance), the two cycle timers, the commands of the script or standard input, and the
// shut-down order on `quit`, the end of the commands, a failed `expect`, SIGINT or SIGTERM.

#include "headless_command.h"
#include "headless_instance.h"
#include "headless_options.h"

#include <MainQueue.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glib.h>

namespace VELTRANO {
class GLibMainQueue;
namespace Loopback {
class UdpJitterRelay;
}
namespace TestRoom {
class TestRoomService;
}
}  // namespace VELTRANO

namespace VELTRANO::Headless {

/** Exit statuses besides 0. */
inline constexpr int kExitExpectFailed = 1;
inline constexpr int kExitBadCommand = 2;
inline constexpr int kExitStartFailed = 3;

/** One JSON line for a reading; secret texts are never written. */
std::string readingJson(const char* event, const WidgetReading& reading, std::int64_t ms,
                        std::uint64_t frames);

class HeadlessProgram {
public:
    explicit HeadlessProgram(HeadlessOptions options);
    ~HeadlessProgram();
    HeadlessProgram(const HeadlessProgram&) = delete;
    HeadlessProgram& operator=(const HeadlessProgram&) = delete;
    HeadlessProgram(HeadlessProgram&&) = delete;
    HeadlessProgram& operator=(HeadlessProgram&&) = delete;

    /** Runs until the end; the exit status. */
    int run();

private:
    struct Expecting {
        std::size_t instance = 0;
        std::int32_t panel = 0;
        std::int32_t widget = 0;
        std::optional<std::string> entity;
        Expectation expectation;
        std::int64_t deadline_ms = 0;
        std::size_t line = 0;
    };

    bool startUp(std::string* error);
    void shutDownInOrder();
    /** Ends the run with `status` from the main queue (a later request keeps the first status). */
    void requestQuit(int status);

    void addLine(std::string line);
    void endOfInput();
    /** Runs commands until one waits or the input is used up. */
    void runCommands();
    /** False when the command failed; the program then ends with kExitBadCommand. */
    bool execute(const Command& command, std::size_t line);
    bool executeShortcut(const Command& command, HeadlessInstance& instance, std::size_t line,
                         std::string* error);
    void checkExpectation();
    void waitFor(std::int64_t ms);
    void onChange(const WidgetReading& reading);
    void print(const std::string& line) const;

    static gboolean onSignal(gpointer self);
    static gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer self);
    static gboolean onWaitOver(gpointer self);

    HeadlessOptions m_options;
    std::shared_ptr<GLibMainQueue> m_queue;
    std::shared_ptr<MainQueue> m_previous_queue;
    GMainLoop* m_loop = nullptr;
    std::unique_ptr<Loopback::UdpJitterRelay> m_relay;
    std::shared_ptr<TestRoom::TestRoomService> m_service;
    std::vector<std::unique_ptr<HeadlessInstance>> m_instances;
    std::vector<MainQueue::TimerId> m_timers;
    bool m_is_launched = false;

    std::deque<std::pair<std::size_t, std::string>> m_lines;
    std::size_t m_line_count = 0;
    bool m_input_ended = false;
    GIOChannel* m_input = nullptr;
    unsigned m_input_watch = 0;
    unsigned m_wait_source = 0;
    MainQueue::TimerId m_expect_timer = 0;
    std::optional<Expecting> m_expecting;
    std::set<std::int32_t> m_watched_panels;
    bool m_watch_all = false;
    bool m_is_watching = false;
    int m_recordings = 0;

    std::optional<int> m_exit_status;
    bool m_is_quitting = false;
    std::vector<unsigned> m_signal_sources;
};

}  // namespace VELTRANO::Headless
