/*
 * Drives QLMIDIController through real JACK MIDI ports, with a test client playing the control
 * surface. Bytes from the client enter the input device, the controller posts them to a main queue
 * that the test pumps by hand, and the faders of a MidiWidgetFixture change. Their announcements
 * lead the controller to send values out through the output device, back to the client. Since both
 * directions are asynchronous, each exchange ends with a marker message, and a test reads results
 * only once that marker has come through. makeController has to run before anything is sent.
 */
#include <QLMIDIController.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>

#include "MidiWidgetFixture.h"

#include <JackMidiTestClient.h>
#include <JackServer.h>
#include <ManualMainQueue.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using VELTRANO::TestJack::JackMidiTestClient;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::MidiBytes;
using VELTRANO::TestJack::MidiDump;
using VELTRANO::TestLoopback::waitUntil;
using VELTRANO::TestMidi::MidiWidgetFixture;

// An upper bound for polling, not a delay: a wait ends as soon as its condition holds.
constexpr auto kDeadline = std::chrono::seconds(10);

// The marker that closes every exchange: master volume (channel 15) to controller value 5 sets widget
// 20 to 8, which goes back out as 4, so its echo also closes what the controller sent.
const MidiBytes kMarker{0xBF, 7, 5};
// The marker value must change on the round trip, 5 to 8 to 4, because a value that comes back
// unchanged is not echoed. With 127, for instance, there would be nothing to wait for.
const MidiBytes kMarkerEcho{0xBF, 7, 4};
constexpr int kMarkerWidgetValue = 8;

class QLMIDIControllerJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed";
        }
        m_previous = VELTRANO::MainQueue::install(m_queue);
        std::string error;
        ASSERT_TRUE(m_server.start(48000, 128, &error, JackServer::Scheduling::synchronous)) << error;
        ASSERT_TRUE(m_peer.open("vtmidipeer"));
        m_input = std::make_unique<QLMIDIINDevice>();
        m_output = std::make_unique<QLMIDIOUTDevice>();
        // Only the input is opened here. The output waits for makeController, where a test can
        // choose another destination.
        ASSERT_TRUE(m_input->Open(named(*m_input, m_peer.outPort())));
    }

    // The controller goes first because it was given raw pointers to both devices and to the
    // fixture. The queue is shut down after its users are gone, and the previous main queue is put
    // back last.
    void TearDown() override {
        m_controller.reset();
        m_input.reset();
        m_output.reset();
        m_queue->shutdown();
        VELTRANO::MainQueue::install(m_previous);
    }

    // Looks an endpoint up by its exact name. The failure is non-fatal because an ASSERT cannot be
    // used in a function that returns a value; the caller then gets an empty endpoint.
    static QLMIDIEndPoint named(QLMIDIPortWithEPList& port, const std::string& name) {
        for (const QLMIDIEndPoint& endpoint : port.EndPointList()) {
            if (endpoint.name == name) {
                return endpoint;
            }
        }
        ADD_FAILURE() << "no endpoint " << name;
        return {};
    }

    /** A new engine fixture and controller, attached as the engine model attaches them. */
    void makeController(const std::string& destination = "vtmidipeer:in") {
        // The old controller must go before the fixture it points to is replaced on the next line.
        m_controller.reset();
        m_app = std::make_unique<MidiWidgetFixture>();
        // The output stays open from one call to the next, so `destination` counts only while it
        // is closed.
        if (!m_output->IsOpen()) {
            ASSERT_TRUE(m_output->Open(named(*m_output, destination)));
        }
        m_controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, m_app.get());
        m_controller->AttachQLAppNotification();
        ASSERT_TRUE(m_controller->AttachMIDIDevice(m_input.get(), m_output.get()));
        // Messages that the peer got before this point belong to earlier controllers and are cut
        // off in sentUpToMarker.
        m_sent_before = m_peer.receivedCount();
    }

    /** Sends `events` and the marker from the surface and applies them on the main queue. */
    void fromSurface(const std::vector<MidiBytes>& events) {
        // Written directly, so nothing is announced. Without the reset, a marker left over from an
        // earlier call would end the wait below at once.
        m_app->fader(0, 20).value = 0;
        for (const MidiBytes& event : events) {
            ASSERT_TRUE(m_peer.send(event));
        }
        // Sent last: once the marker has been applied, the events before it have been applied too.
        ASSERT_TRUE(m_peer.send(kMarker));
        ASSERT_TRUE(waitUntil(
            [&] {
                // The test thread plays the main thread here; changes the controller has posted
                // take effect when the queue is run.
                m_queue->runPending();
                return m_app->value(0, 20) == kMarkerWidgetValue;
            },
            kDeadline));
    }

    /** What the controller sent since the controller was made, up to (without) the marker's echo. */
    std::vector<MidiBytes> sentUpToMarker() {
        std::vector<MidiBytes> sent;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Reads the list afresh on each poll and drops the older part. The exchange is
                // complete when the newest message is the marker's echo.
                sent = m_peer.received();
                sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(m_sent_before));
                return !sent.empty() && sent.back() == kMarkerEcho;
            },
            kDeadline));
        if (!sent.empty()) {
            sent.pop_back();
        }
        return sent;
    }

    /** What a change made on the main thread sends, closed by moving the marker widget there too. */
    std::vector<MidiBytes> sentAfter(const std::function<void()>& change) {
        change();
        // The controller does not send the same value twice, so this marker works once per
        // controller: after a fromSurface or an earlier sentAfter, the fader is already at 8 and
        // no echo would follow.
        m_app->fader(0, 20).DoIt(kMarkerWidgetValue);
        return sentUpToMarker();
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    // Declared before the peer and the devices, so that it is destroyed after them and they never
    // outlive their server.
    JackServer m_server;
    JackMidiTestClient m_peer;
    std::unique_ptr<QLMIDIINDevice> m_input;
    std::unique_ptr<QLMIDIOUTDevice> m_output;
    std::unique_ptr<MidiWidgetFixture> m_app;
    std::shared_ptr<QLMIDIController> m_controller;
    size_t m_sent_before = 0;
};

using WidgetValues = std::vector<std::pair<std::pair<int, int>, int>>;  // (panel, widget) -> value

// One exchange with the surface. All mapped faders are compared afterwards, so a message that
// moves a wrong fader fails as well as one that moves none.
struct SurfaceCase {
    const char* what;
    WidgetValues before;  // set without an announcement; the rest start at 0
    std::vector<MidiBytes> received;
    int hidden_panel;      // -1: every panel shown
    WidgetValues widgets;  // afterwards; the rest are at 0
    std::vector<MidiBytes> echoed;
};

TEST_F(QLMIDIControllerJack, ControlChangesMoveWidgetsAndOnlyNewValuesGoBack) {
    // Channels 0 to 11 are panels 2 to 13. Scaling truncates both ways: volume 64 gives 64 / 127 *
    // 216 = 108, and 108 * 127 / 216 = 63, which differs from what was received and goes back. On
    // channel 14, 1 becomes 1 and returns as 0. Pan 64 is a case of its own: plain scaling to 254
    // would give 128, but the centre 127 is expected, with no echo.
    const std::vector<SurfaceCase> cases = {
        {"volume 127 on channel 0", {}, {{0xB0, 7, 127}}, -1, {{{2, 6}, 216}}, {}},
        {"volume 64 goes back as 63", {}, {{0xB0, 7, 64}}, -1, {{{2, 6}, 108}}, {{0xB0, 7, 0x3F}}},
        {"pan 64 on channel 3 is the centre", {}, {{0xB3, 10, 64}}, -1, {{{5, 7}, 127}}, {}},
        {"pan 0", {{{5, 7}, 200}}, {{0xB3, 10, 0}}, -1, {{{5, 7}, 0}}, {}},
        {"pan 127", {}, {{0xB3, 10, 127}}, -1, {{{5, 7}, 254}}, {}},
        {"reverb on channel 12", {}, {{0xBC, 91, 64}}, -1, {{{0, 67}, 64}}, {}},
        {"reverb on other channels", {}, {{0xB0, 91, 64}, {0xBB, 91, 64}, {0xBD, 91, 64}}, -1, {}, {}},
        {"pan on channels 12 to 15",
         {},
         {{0xBC, 10, 64}, {0xBD, 10, 64}, {0xBE, 10, 64}, {0xBF, 10, 64}},
         -1,
         {},
         {}},
        {"note on, program change, pitch bend, note off",
         {},
         {{0x90, 7, 127}, {0xC0, 7}, {0xE0, 0, 64}, {0x80, 7, 0}},
         -1,
         {},
         {}},
        {"main faders on channels 12 to 14",
         {},
         {{0xBC, 7, 127}, {0xBD, 7, 64}, {0xBE, 7, 1}},
         -1,
         {{{0, 6}, 216}, {{0, 65}, 108}, {{0, 9}, 1}},
         {{0xBD, 7, 0x3F}, {0xBE, 7, 0}}},
        {"a hidden member panel", {{{4, 6}, 50}}, {{0xB2, 7, 127}}, 4, {{{4, 6}, 50}}, {}},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        makeController();
        for (const auto& [address, value] : c.before) {
            m_app->fader(address.first, address.second).value = value;
        }
        if (c.hidden_panel >= 0) {
            m_app->setViewState(c.hidden_panel, QL_VIEW_STATE_HIDE);
        }
        fromSurface(c.received);
        EXPECT_EQ(sentUpToMarker(), c.echoed);
        for (const auto& [panel, widget] : MidiWidgetFixture::mapped()) {
            // The marker moves its own fader in every case, so that one is expected at 8 and not
            // at 0.
            int expected = panel == 0 && widget == 20 ? kMarkerWidgetValue : 0;
            for (const auto& [address, value] : c.widgets) {
                if (address == std::make_pair(panel, widget)) {
                    expected = value;
                }
            }
            EXPECT_EQ(m_app->value(panel, widget), expected) << "panel " << panel << " widget " << widget;
        }
    }
}

TEST_F(QLMIDIControllerJack, TheMetronomeAt216IsSentOnce) {
    makeController();
    // The fixture's change handler announces even an unchanged value, so it is the controller that
    // has to hold back the second message.
    EXPECT_EQ(sentAfter([&] {
                  m_app->fader(0, 65).DoIt(216);
                  m_app->fader(0, 65).DoIt(216);
              }),
              (std::vector<MidiBytes>{{0xBD, 0x07, 0x7F}}));
}

TEST_F(QLMIDIControllerJack, TheFirstChangeOfEveryMappedWidgetIsSent) {
    makeController();
    std::vector<MidiBytes> expected;
    for (const auto& [panel, widget] : MidiWidgetFixture::mapped()) {
        if (panel == 0 && widget == 20) {
            continue;  // the marker
        }
        int min = 0;
        int max = 0;
        m_app->fader(panel, widget).GetRange(min, max);
        // The top of any range must go out as 127, whether the fader ends at 127, 216 or 254.
        m_app->fader(panel, widget).DoIt(max);
        const QLMIDIController::Mapping mapping = QLMIDIController::ConvertWgtidMbr(widget, panel);
        // A control change status byte is 0xB0 with the channel in its low four bits. Messages are
        // expected in the order the faders are moved.
        expected.push_back(
            {static_cast<uint8_t>(0xB0 | mapping.channel), static_cast<uint8_t>(mapping.controller), 127});
    }
    m_app->fader(0, 20).DoIt(kMarkerWidgetValue);
    EXPECT_EQ(sentUpToMarker(), expected);
}

TEST_F(QLMIDIControllerJack, AHiddenMemberPanelsVolumeChangeIsStillSent) {
    makeController();
    m_app->setViewState(4, QL_VIEW_STATE_HIDE);
    // Panel 4 is channel 2, and 100 * 127 / 216 truncates to 58.
    EXPECT_EQ(sentAfter([&] {
                  m_app->fader(4, 6).DoIt(100);       // hidden: ignored
                  m_app->fader(4, 6).ForceDoIt(100);  // the engine's own change
              }),
              (std::vector<MidiBytes>{{0xB2, 7, 58}}));
}

// jack_midi_dump is a receiver that is none of ours: what it prints is what left the output port.
TEST_F(QLMIDIControllerJack, JackMidiDumpSeesTheEchoAndTheMetronomeOnce) {
    // Started before makeController, which looks for the port of the dump among the output's
    // endpoints.
    MidiDump dump;
    ASSERT_TRUE(dump.start());
    makeController(MidiDump::kPort);
    fromSurface({{0xB0, 7, 64}});
    EXPECT_EQ(m_app->value(2, 6), 108);
    EXPECT_TRUE(dump.waitFor("b0 07 3f", kDeadline));
    EXPECT_TRUE(dump.waitFor("bf 07 04", kDeadline));  // the marker's echo, sent after it

    m_app->fader(0, 65).DoIt(216);
    m_app->fader(0, 65).DoIt(216);
    // The marker fader is at 8 (sent as 4): moving it to 0 sends "bf 07 00", after the metronome.
    m_app->fader(0, 20).DoIt(0);
    EXPECT_TRUE(dump.waitFor("bf 07 00", kDeadline));
    // Counted only after "bf 07 00" has been seen. That message was sent last, so a duplicate of
    // an earlier one would already have been printed.
    EXPECT_EQ(dump.count("b0 07 3f"), 1u);
    EXPECT_EQ(dump.count("bd 07 7f"), 1u);
    m_output->Close();
    dump.stop();
}

TEST_F(QLMIDIControllerJack, ABurstFromTheSurfaceIsAppliedInOrderAndTheLastWins) {
    makeController();
    struct Recorder {
        MidiWidgetFixture* app;
        std::vector<int> values;
    };
    // The fixture's observer list holds its owners weakly, so this pointer must stay alive until
    // the burst has been applied.
    auto recorder = std::make_shared<Recorder>(Recorder{m_app.get(), {}});
    m_app->Attach(recorder, [](void* owner, int widget_id, int panel_id) {
        auto* self = static_cast<Recorder*>(owner);
        if (widget_id == 6 && panel_id == 7) {
            self->values.push_back(self->app->value(7, 6));
        }
    });
    std::vector<MidiBytes> burst;
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i) {
        // 37 and 128 share no factor, so the values run through all 128 before repeating and
        // neighbours always differ: 0, 37, 74, 111, 20 and so on. A lost or swapped event
        // therefore shows up in the comparison.
        const auto value = static_cast<uint8_t>((i * 37) % 128);
        burst.push_back({0xB5, 7, value});
        expected.push_back(static_cast<int>(value / 127.0 * 216));
    }
    fromSurface(burst);
    // Equal lists mean that none of the 300 events was merged or dropped, not even the first,
    // which sets 0 on a fader already at 0. The last value, 55, leaves the fader at 93.
    EXPECT_EQ(recorder->values, expected);
    EXPECT_EQ(m_app->value(7, 6), expected.back());
}

TEST_F(QLMIDIControllerJack, ReplacingTheControllerWhileTheInputIsOpenIsSafe) {
    // The engine model makes a new controller on every wake-up while the input stays open.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        makeController();
        fromSurface({{0xB1, 7, 127}});
        // Each round has a new fixture with its faders at 0, so 216 on panel 3 shows that the
        // input now feeds the new controller.
        EXPECT_EQ(m_app->value(3, 6), 216);
    }
}

}  // namespace
