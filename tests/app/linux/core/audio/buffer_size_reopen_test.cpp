// A buffer size chosen on the driver panel of an initialised engine: a running driver reopens at it
// before the list is announced, a refused size gives way to the size it kept, and a stopped driver only
// remembers the choice. The device driver runs over the fake backend, the stand-in over its real audio
// thread; the list is acted on through the engine's panel 1, as the AudioDevice service does.

#include <QLAppDrvDevice.h>
#include <QLAppDrvStandin.h>

#include "FakeAudioBackend.h"

#include <ManualMainQueue.h>
#include <MainQueue.h>
#include <QLAppEngine.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioDevice::StartStatus;
using VELTRANO::TestDrivers::FakeAudioBackend;

constexpr int kPanel = 1;
constexpr int kBufferList = 6;

/** What a page would have read when list 6 was announced. */
struct Seen {
    int selection;
    unsigned frames_running;  // what the driver ran at that moment; 0 when stopped
};

class EngineWithDriver {
public:
    explicit EngineWithDriver(IQLAppAudioDriver& driver) : m_driver(driver) {
        m_previous = VELTRANO::MainQueue::install(m_queue);
        QLAppInitParam param;
        param.audio_driver = &driver;
        param.member_limit = 10;
        param.midi_in = &m_midi_in;
        param.midi_out = &m_midi_out;
        initialised = engine.Initialize(param);
        engine.Attach(std::shared_ptr<void>(m_keep, this), [](void* owner, int widget_id, int panel_id) {
            auto* self = static_cast<EngineWithDriver*>(owner);
            if (widget_id == kBufferList && panel_id == kPanel) {
                self->seen.push_back(
                    {self->list().Value(), self->m_driver.IsRunning() ? self->running_frames() : 0u});
            }
        });
    }
    ~EngineWithDriver() {
        engine.Finalize(true);
        m_queue->runPending();
        VELTRANO::MainQueue::install(m_previous);
    }
    EngineWithDriver(const EngineWithDriver&) = delete;
    EngineWithDriver& operator=(const EngineWithDriver&) = delete;
    EngineWithDriver(EngineWithDriver&&) = delete;
    EngineWithDriver& operator=(EngineWithDriver&&) = delete;

    QLWidgetBinder& list() { return *engine.Target(kBufferList, kPanel, ""); }
    std::function<unsigned()> running_frames;

    bool initialised = false;
    std::vector<Seen> seen;
    QLApp_ engine;

private:
    IQLAppAudioDriver& m_driver;
    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    QLMIDIINDevice m_midi_in{PLATFORM_MIDI_BACKEND_NONE};
    QLMIDIOUTDevice m_midi_out{PLATFORM_MIDI_BACKEND_NONE};
    std::shared_ptr<int> m_keep = std::make_shared<int>(0);
};

struct DeviceCase {
    const char* name;
    bool running;
    std::deque<StartStatus> answers;  // the backend's answers to the starts after the choice
    int chosen;                       // row of list 6 the page picks (64 frames, row 2, is the default)
    int shown;                        // the row the list ends on
    std::vector<unsigned> asked;      // the frames of each start after the choice
    unsigned runs_at;                 // 0: stopped
};

class BufferSizeOnTheDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(BufferSizeOnTheDevice, IsAnnouncedAsTheDriverRunsIt) {
    const DeviceCase& c = GetParam();
    FakeAudioBackend backend;
    backend.add("card", 2, 2);
    QLAppDrvDevice driver{20, "JACK", backend};
    driver.setRetryDelay(std::chrono::milliseconds(1));
    EngineWithDriver harness(driver);
    ASSERT_TRUE(harness.initialised);
    harness.running_frames = [&backend] { return backend.currentPeriod(); };
    driver.Initialize();
    driver.Detect();
    if (c.running) {
        harness.engine.StartAudioDriver();
        ASSERT_TRUE(driver.IsRunning());
    }
    const std::size_t starts_before = backend.requests.size();
    backend.statuses = c.answers;

    harness.list().DoIt(c.chosen);

    std::vector<unsigned> asked;
    for (std::size_t i = starts_before; i < backend.requests.size(); ++i) {
        asked.push_back(backend.requests[i].buffer_frames);
    }
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(driver.IsRunning(), c.runs_at != 0) << c.name;
    EXPECT_EQ(backend.currentPeriod(), c.runs_at) << c.name;
    EXPECT_EQ(harness.list().Value(), c.shown) << c.name;
    // The pages hear of the list once, after the reopen, with the size in force.
    ASSERT_EQ(harness.seen.size(), 1u) << c.name;
    EXPECT_EQ(harness.seen.back().selection, c.shown) << c.name;
    EXPECT_EQ(harness.seen.back().frames_running, c.runs_at) << c.name;
}

const StartStatus kFailed = StartStatus::failed;

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferSizeOnTheDevice,
    ::testing::Values(DeviceCase{"running: reopened at 128", true, {}, 4, 4, {128}, 128},
                      // Both rates refuse 256; the kept 64 runs again.
                      DeviceCase{
                          "refused: back to the kept 64", true, {kFailed, kFailed}, 6, 2, {256, 256, 64}, 64},
                      DeviceCase{"refused, kept one too: stopped on 64",
                                 true,
                                 {kFailed, kFailed, kFailed, kFailed},
                                 6,
                                 2,
                                 {256, 256, 64, 64},
                                 0},
                      DeviceCase{"stopped: only remembered", false, {}, 7, 7, {}, 0}));

TEST(BufferSizeOnTheStandin, ItsAudioThreadRestartsAtTheChosenSize) {
    QLAppDrvStandin driver{QLAppDrvStandin::Options{}};
    EngineWithDriver harness(driver);
    ASSERT_TRUE(harness.initialised);
    harness.running_frames = [&driver] { return driver.selected_lst_delay_sample(); };
    harness.engine.StartAudioDriver();
    ASSERT_EQ(driver.startCount(), 1);
    EXPECT_EQ(harness.list().List(), (std::vector<std::string>{"64", "128", "256", "512"}));

    harness.list().DoIt(2);

    EXPECT_EQ(driver.startCount(), 2);
    EXPECT_TRUE(driver.IsRunning());
    EXPECT_EQ(driver.selected_lst_delay_sample(), 256u);
    ASSERT_EQ(harness.seen.size(), 1u);
    EXPECT_EQ(harness.seen.back().selection, 2);
    // The same row again changes nothing and says nothing.
    harness.list().DoIt(2);
    EXPECT_EQ(driver.startCount(), 2);
    EXPECT_EQ(harness.seen.size(), 1u);
}

}  // namespace
