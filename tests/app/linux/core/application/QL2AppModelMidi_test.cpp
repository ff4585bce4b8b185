// End to end over a JACK dummy server: a surface's burst of control changes reaches the engine model's
// MIDI input device, its MIDI controller moves a member console's volume, and the engine stores each
// value in the session engine in order, so the last one stays.

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>

#include <JackMidiTestClient.h>
#include <JackServer.h>
#include <ManualMainQueue.h>
#include <QLAppNullObjects.h>
#include <QLAppEngine.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>
#include <QLPanelMember.h>
#include <StandinStudioManager.h>
#include <WaitUntil.h>
#include <rtp_ses_engine_internal.h>
#include <rtp_ses_obj_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using VELTRANO::TestJack::JackMidiTestClient;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::MidiBytes;
using VELTRANO::TestLoopback::waitUntil;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr int kMemberSlot = 1;
constexpr int kConsolePanel = 3;  // member console 1: MIDI channel 1
constexpr int kVolumeWidget = 6;
const std::string kMember = "surface-member";
// Master volume (channel 15) to 5 moves main widget 20 to 8: when it has moved, every earlier message of
// the burst has been applied, since each travels as its own event in order.
const MidiBytes kMarker{0xBF, 7, 5};
constexpr int kMarkerWidget = 20;
constexpr int kMarkerValue = 8;

/** Runs `body` on the session engine's thread with the engine's instance. */
void onSessionEngine(RTP_SES_CTX* context, std::function<void(RTP_SES_OBJ*)> body) {
    auto run = [](RTP_SES_OBJ* object, void* prm) -> uint32_t {
        (*static_cast<std::function<void(RTP_SES_OBJ*)>*>(prm))(object);
        return RTP_SES_OK;
    };
    ASSERT_EQ(rtp_ses_do_api(context, run, &body, false), RTP_SES_OK);
}

QLMIDIEndPoint named(QLMIDIPortWithEPList& port, const std::string& name) {
    for (const QLMIDIEndPoint& endpoint : port.EndPointList()) {
        if (endpoint.name == name) {
            return endpoint;
        }
    }
    ADD_FAILURE() << "no endpoint " << name;
    return {};
}

class ModelMidiJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed";
        }
        m_previous = VELTRANO::MainQueue::install(m_queue);
        std::string error;
        ASSERT_TRUE(m_server.start(48000, 128, &error, JackServer::Scheduling::synchronous)) << error;
        ASSERT_TRUE(m_surface.open("vtsurface"));

        // The program's own MIDI devices, on the server that now answers.
        QL2AppModelParts parts;
        parts.audio_driver = []() -> IQLAppAudioDriver* { return &QLAppDrvUndef::instance(); };
        parts.hand_to_core = false;
        m_model = QL2AppModel::init(std::move(parts));
        ASSERT_NE(m_model, nullptr);
        ASSERT_TRUE(m_model->midiIn()->Open(named(*m_model->midiIn(), m_surface.outPort())));
        ASSERT_TRUE(m_model->midiOut()->Open(named(*m_model->midiOut(), m_surface.inPort())));
        m_model->wakeUp(false);
        ASSERT_NE(m_model->midiController(), nullptr);

        m_engine = dynamic_cast<QLApp_*>(m_model->app());
        ASSERT_NE(m_engine, nullptr);
        placeMember();
    }

    void TearDown() override {
        if (m_model) {
            m_model->detachAllEventDispatcher().finalize();
        }
        if (m_studio_manager) {
            m_studio_manager->setStudio(nullptr);
        }
        if (m_previous || m_model) {
            m_queue->shutdown();
            VELTRANO::MainQueue::install(m_previous);
        }
    }

    /** The member on console 1 of an entered room, shown and controllable, and in the session engine's
     *  slot, as after its addition. */
    void placeMember() {
        m_studio_manager =
            std::make_shared<VELTRANO::CoreStandin::StandinStudioManager>(&m_engine->getStudio());
        m_studio_manager->enterRoom(VELTRANO::RoomProperty{.id = "room-1"}, true, "me");
        m_studio_manager->setMemberIndex(kMember, 1, false);
        QLPanelMember* console = m_engine->getStudio().getPanelMember(kMember);
        ASSERT_NE(console, nullptr);
        console->cell_a = QL_VIEW_STATE_SHOW;
        console->cell_b = QL_VIEW_STATE_SHOW;
        console->member_id = rtp_ses::MemberID(kMember);
        onSessionEngine(m_engine->sessionContext(), [](RTP_SES_OBJ* object) {
            object->remote[kMemberSlot].member = rtp_ses::MemberID(kMember);
        });
    }

    std::uint8_t storedMemberVolume() {
        std::uint8_t stored = 0;
        onSessionEngine(m_engine->sessionContext(),
                        [&stored](RTP_SES_OBJ* object) { stored = object->dev.vol_member[kMemberSlot]; });
        return stored;
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    JackServer m_server;
    JackMidiTestClient m_surface;
    std::unique_ptr<QL2AppModel> m_model;
    QLApp_* m_engine = nullptr;
    std::shared_ptr<VELTRANO::CoreStandin::StandinStudioManager> m_studio_manager;
};

TEST_F(ModelMidiJack, ABurstOfVolumeChangesReachesTheSessionEngineInOrder) {
    // The console's volume as the shell watches it: every value the fader took, in order.
    std::vector<std::int64_t> fader_values;
    auto dispatcher = std::make_shared<QL2EventDispatcher>(
        [&fader_values](QL2WidgetModel& widget) { fader_values.push_back(widget.integerValue()); });
    const auto volume = QL2WidgetModel::initWithMemberConsoleWidget(
        m_model.get(), static_cast<QL2MemberConsoleWidgetType>(kVolumeWidget),
        static_cast<QL2PanelType>(kConsolePanel), kMember);
    ASSERT_NE(volume, nullptr);
    dispatcher->addWidgetModel(volume);
    m_model->attachEventDispatcher(dispatcher);
    const auto marker = QL2WidgetModel::initWithWidget(
        m_model.get(), static_cast<QL2WidgetType>(kMarkerWidget), QL2PanelTypeMain);

    // Distinct controller values in an order that no sorting or batching would keep, the last one placing
    // the fader above unity (127), which the session engine stores as it is.
    const std::vector<std::uint8_t> burst = {40, 3, 71, 12, 66, 0, 58, 25, 74, 9, 47, 31, 62, 18, 52, 118};
    for (const std::uint8_t value : burst) {
        ASSERT_TRUE(m_surface.send(MidiBytes{0xB1, 7, value}));
    }
    ASSERT_TRUE(m_surface.send(kMarker));
    ASSERT_TRUE(waitUntil(
        [&] {
            m_queue->runPending();
            return marker->integerValue() == kMarkerValue;
        },
        kDeadline));

    ASSERT_EQ(fader_values.size(), burst.size());
    // The fader follows the controller monotonically: its values rank as the burst's do.
    std::vector<std::size_t> burst_order(burst.size());
    std::iota(burst_order.begin(), burst_order.end(), 0);
    std::vector<std::size_t> fader_order = burst_order;
    std::sort(burst_order.begin(), burst_order.end(), [&](auto a, auto b) { return burst[a] < burst[b]; });
    std::sort(fader_order.begin(), fader_order.end(),
              [&](auto a, auto b) { return fader_values[a] < fader_values[b]; });
    EXPECT_EQ(fader_order, burst_order);

    // The last value wins, in the widget and in the session engine.
    EXPECT_EQ(volume->integerValue(), fader_values.back());
    EXPECT_GT(fader_values.back(), 127);
    EXPECT_EQ(storedMemberVolume(), fader_values.back());
}

}  // namespace
