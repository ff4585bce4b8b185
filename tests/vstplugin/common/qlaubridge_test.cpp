// The bridge unit on our unit base, against the application's real I/O cycle (the bridge objects'
// fixture: a fake engine that answers each cycle with a marked copy of its input) and against blocks
// an earlier unit left behind.

#include "vstbridge_fixture.h"

#include <QlAuBridge.h>
#include <WaitUntil.h>

#include <vstbridge_keepalive_internal.h>

#include <smem_io.h>

#include <array>
#include <vector>

namespace {

using namespace vstbridge_test;
using VELTRANO::TestLoopback::waitUntil;

/** Host-side buffer lists of `channels` float channels of `frames` samples, filled with `fill`. */
class HostList final {
public:
    // The buffers point into m_data and the list points into m_buffers, so neither vector may
    // change its size once built. A buffer holds one channel: 64 float frames make 256 bytes. With
    // 0 channels the list has a null buffer pointer.
    HostList(uint32_t channels, uint32_t frames, float fill)
        : m_data(channels, std::vector<float>(frames, fill)), m_buffers(channels) {
        for (uint32_t c = 0; c < channels; ++c) {
            m_buffers[c] = au::Buffer{1, frames * 4, m_data[c].data()};
        }
        m_list = au::BufferList{channels, channels > 0 ? m_buffers.data() : nullptr};
    }
    au::BufferList& list() { return m_list; }
    // This is the memory the list was built on, so tests set input and read output here, even for
    // a channel whose list entry was later set to null.
    std::vector<float>& channel(uint32_t c) { return m_data[c]; }

private:
    std::vector<std::vector<float>> m_data;
    std::vector<au::Buffer> m_buffers;
    au::BufferList m_list{};
};

class AuBridgeTest : public BridgeTest {
protected:
    /** Renders until the unit's bridge object posted `posts` blocks and the application finished them. */
    static bool renderUntilPosted(QlAuBridge* unit, HostList* in, HostList* out, uint32_t frames,
                                  uint64_t posts) {
        // The posted count belongs to the bridge object and keeps growing, so posts is a total and
        // not a number of further blocks. A render need not post a block, hence the loop; the
        // limit of 20 rounds keeps it from running forever.
        for (int round = 0; round < 20 && unit->bridge()->postedBlocks() < posts; ++round) {
            uint32_t flags = 0;
            if (unit->Render(flags, in->list(), out->list(), frames) != au::kNoErr) {
                return false;
            }
            // Waiting for the application after each render keeps the two in step, so the next
            // block finds the answer to the previous one ready.
            if (!waitUntil([&] { return smem_io_CycleCount() >= unit->bridge()->postedBlocks(); }, kDeadline)) {
                return false;
            }
        }
        return unit->bridge()->postedBlocks() >= posts;
    }
};

TEST_F(AuBridgeTest, DescribesItselfAsTheUnitOfTwoInputsAndTwentyOutputs) {
    QlAuBridge unit;
    EXPECT_EQ(unit.Version(), 0x10102);
    const au::ChannelInfo* infos = nullptr;
    ASSERT_EQ(unit.SupportedNumChannels(&infos), 5u);
    const std::array<std::pair<int, int>, 5> expected{{{2, 2}, {3, 2}, {3, 3}, {2, 20}, {3, 20}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(infos[i].in_channels, expected[i].first) << i;
        EXPECT_EQ(infos[i].out_channels, expected[i].second) << i;
    }
    for (const auto& [scope, channels] : {std::pair{au::Scope::input, 2u}, std::pair{au::Scope::output, 20u}}) {
        const au::StreamFormat format = unit.GetStreamFormat(scope, 0);
        EXPECT_EQ(format.format_flags, 0x21u);
        EXPECT_EQ(format.bytes_per_packet, 4u);
        EXPECT_EQ(format.frames_per_packet, 1u);
        // Four bytes per frame hold even for 20 channels: each channel is a buffer of its own, as
        // HostList builds them, and not part of an interleaved stream.
        EXPECT_EQ(format.bytes_per_frame, 4u);
        EXPECT_EQ(format.bits_per_channel, 32u);
        EXPECT_EQ(format.channels_per_frame, channels);
        EXPECT_EQ(format.sample_rate, 44100.0);
    }
    EXPECT_EQ(unit.GetMaxFramesPerSlice(), 8192u);
    EXPECT_EQ(unit.GetChannelLayoutTags(au::Scope::output, 0), 0u);
    EXPECT_EQ(unit.GetAudioChannelLayout(au::Scope::output, 0), 0u);
    // A new unit starts with launching on. The first case of AuLaunchTest relies on this and sets
    // no parameter.
    EXPECT_TRUE(unit.launchFlag());
    EXPECT_FALSE(unit.internalMode());
}

TEST_F(AuBridgeTest, InsideTheApplicationItMakesItsOwnBlocksAfreshAndNeverLaunches) {
    // The instance tag is what puts a unit into internal mode. It outlives the unit, so the test
    // clears it at the end; otherwise later tests would run under internal names.
    ASSERT_EQ(smem_SetInstanceTag("unit1"), 0);
    const auto before = vstbridge_keepalive::stats();
    {
        InternalBlocks old("unit1");
        ASSERT_TRUE(old.isOpen());
        // These marks sit in blocks that exist under the unit's names before it initializes. If
        // the unit took the blocks over as they are, 41 and 42 would show up in the checks below.
        old.sync()->snapshot[0] = 41;
        old.header()->counter = 42;
        QlAuBridge unit;
        // Launching is turned off before DoInitialize because a launch happens during
        // initialization, not at the first audio block.
        ASSERT_EQ(unit.SetParameter(QlAuBridge::kLaunchParameter, au::Scope::global, 0, 0.0f, 0), au::kNoErr);
        ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
        ASSERT_NE(unit.bridge(), nullptr);
        EXPECT_TRUE(unit.internalMode());
        EXPECT_TRUE(unit.bridge()->isMapped());
        EXPECT_TRUE(unit.bridge()->isLaunched()) << "counted launched, so no block launches";
        EXPECT_EQ(vstbridge_keepalive::stats().attached, before.attached) << "no keep-alive";
        // Opened after DoInitialize, this view reaches the blocks that carry the names now,
        // whatever old still has mapped.
        InternalBlocks made("unit1");
        ASSERT_TRUE(made.isOpen());
        EXPECT_EQ(made.header()->counter, 0u) << "made afresh, zeroed";
        EXPECT_EQ(made.sync()->snapshot[0], 0u);
        HostList in(2, 64, 0.25f);
        HostList out(20, 64, 3.0f);
        uint32_t flags = 0;
        EXPECT_EQ(unit.Render(flags, in.list(), out.list(), 64), au::kNoErr);
        // 0.25 has an exact value in both float and double, so the widened sample can be compared
        // for equality.
        EXPECT_EQ(made.slot(0)[0], 0.25) << "the block reached the internal names";
    }
    EXPECT_EQ(vstbridge_keepalive::stats().spawned, before.spawned);
    EXPECT_TRUE(launches().empty());
    EXPECT_EQ(smem_SetInstanceTag(nullptr), 0);
}

struct LaunchCase {
    const char* what;
    bool set_parameter;
    // The value is read only when set_parameter is true; otherwise the unit keeps its own default.
    float value;
    bool internal;
};

// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of LaunchCase. Failures then show the text of the case instead of its raw bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.what;
}

class AuLaunchTest : public AuBridgeTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(AuLaunchTest, LaunchesDuringInitializeBeforeAnyAudioAndNotAgain) {
    const LaunchCase c = GetParam();
    if (c.internal) {
        ASSERT_EQ(smem_SetInstanceTag("unit2"), 0);
    }
    const auto before = vstbridge_keepalive::stats();
    {
        QlAuBridge unit;
        if (c.set_parameter) {
            ASSERT_EQ(unit.SetParameter(QlAuBridge::kLaunchParameter, au::Scope::global, 0, c.value, 0),
                      au::kNoErr);
        }
        ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
        EXPECT_EQ(unit.internalMode(), c.internal);
        EXPECT_EQ(vstbridge_keepalive::stats().attached, before.attached + 1);
        // The opener is a separate process that writes its line a little later, so the log is
        // polled rather than read once.
        ASSERT_TRUE(waitUntil([] { return launches().size() == 1; }, kDeadline)) << "launched before audio";
        EXPECT_EQ(launches()[0], "xdg-open veltrano2:");
        if (!c.internal) {
            BlockView view;
            EXPECT_TRUE(view.isOpen()) << "the workstation's names";
        }
        HostList in(2, 64, 0.0f);
        HostList out(20, 64, 0.0f);
        uint32_t flags = 0;
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(unit.Render(flags, in.list(), out.list(), 64), au::kNoErr);
        }
        // The launched process must have been reaped while the unit is still alive; the end of
        // this scope destroys the unit.
        ASSERT_TRUE(waitUntil([&] { return vstbridge_keepalive::stats().reaped == before.reaped + 1; }, kDeadline));
    }
    EXPECT_EQ(launches().size(), 1u) << "no block launches again";
    if (c.internal) {
        EXPECT_EQ(smem_SetInstanceTag(nullptr), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AuLaunchTest,
                         ::testing::Values(LaunchCase{"in a workstation", false, 0.0f, false},
                                           LaunchCase{"internal mode asked to launch", true, 1.0f, true}));

TEST_F(AuBridgeTest, LatencyParametersReachTheHeaderOnlyWhileABridgeObjectExists) {
    QlAuBridge unit;
    // The value 960 is accepted but not kept for later: there is no bridge object yet to take it,
    // and the header still reads 0 after DoInitialize.
    ASSERT_EQ(unit.SetParameter(QlAuBridge::kInputLatencyParameter, au::Scope::global, 0, 960.0f, 0),
              au::kNoErr);
    ASSERT_EQ(unit.SetStreamFormat(au::Scope::input, 0, au::floatFormat(48000.7, 2)), au::kNoErr);
    EXPECT_EQ(unit.sampleRate(), 48000u) << "whole hertz";
    ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
    BlockView view;
    EXPECT_EQ(view.header()->input_latency_ms, 0u) << "set before the bridge object existed";
    // 512.9 samples at 48000 Hz are about 10.69 ms, and the header takes whole milliseconds, cut
    // down to 10.
    ASSERT_EQ(unit.SetParameter(QlAuBridge::kInputLatencyParameter, au::Scope::global, 0, 512.9f, 0),
              au::kNoErr);
    EXPECT_EQ(view.header()->input_latency_ms, 10u);
    // The scope and element differ from the call above and make no difference: 96 samples at 48000
    // Hz are 2 ms.
    ASSERT_EQ(unit.SetParameter(QlAuBridge::kOutputLatencyParameter, au::Scope::output, 3, 96.0f, 0),
              au::kNoErr);
    EXPECT_EQ(view.header()->output_latency_ms, 2u);
    EXPECT_EQ(view.header()->input_latency_ms, 10u) << "the other latency kept";
    // A negative latency ends as 0 instead of wrapping to a huge unsigned number.
    ASSERT_EQ(unit.SetParameter(QlAuBridge::kOutputLatencyParameter, au::Scope::global, 0, -5.0f, 0),
              au::kNoErr);
    EXPECT_EQ(view.header()->output_latency_ms, 0u);
    // Other identifiers are the base's.
    ASSERT_EQ(unit.SetParameter(7, au::Scope::global, 0, 0.5f, 0), au::kNoErr);
    float value = 0.0f;
    EXPECT_EQ(unit.GetParameter(7, au::Scope::global, 0, &value), au::kNoErr);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(unit.GetParameter(QlAuBridge::kInputLatencyParameter, au::Scope::global, 0, &value),
              au::kErrInvalidParameter)
        << "the bridge's own parameters are not published";
}

TEST_F(AuBridgeTest, AThirdInputReachesTheApplicationAtHalfLevelOnBothSidesAndTheHostsBuffersStay) {
    startApplication();
    QlAuBridge unit;
    ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
    constexpr uint32_t kFrames = 128;
    HostList in(3, kFrames, 0.0f);
    std::fill(in.channel(0).begin(), in.channel(0).end(), 0.2f);
    std::fill(in.channel(1).begin(), in.channel(1).end(), 0.4f);
    std::fill(in.channel(2).begin(), in.channel(2).end(), 0.6f);
    HostList out(2, kFrames, 9.0f);
    ASSERT_TRUE(renderUntilPosted(&unit, &in, &out, kFrames, 3));
    BlockView view;
    // The sum is done in float because the slot must hold exactly the float result widened to
    // double. The looser checks below tie it to plain figures: 0.2 + 0.3 = 0.5 and 0.4 + 0.3 =
    // 0.7.
    const float left = 0.2f + 0.5f * 0.6f;
    const float right = 0.4f + 0.5f * 0.6f;
    EXPECT_EQ(view.slot(0)[0], static_cast<double>(left));
    EXPECT_EQ(view.slot(0)[1], static_cast<double>(right));
    EXPECT_NEAR(view.slot(0)[0], 0.5, 1e-6);
    EXPECT_NEAR(view.slot(0)[1], 0.7, 1e-6);
    EXPECT_EQ(in.channel(0)[0], 0.2f) << "the host's input is not written";
    EXPECT_EQ(in.channel(1)[kFrames - 1], 0.4f);
    // Two host outputs: the main mix (slot 1) of the previous cycle; the other eighteen went to scratch.
    EXPECT_EQ(out.channel(0)[kFrames / 2], static_cast<float>(renderedLeft(left, 1)));
    // The fake engine derives its right side from the captured left sample too, so left is the
    // correct argument here as well.
    EXPECT_EQ(out.channel(1)[kFrames / 2], static_cast<float>(renderedRight(left, 1)));
}

TEST_F(AuBridgeTest, AListWithoutBuffersReadsSilenceAndMissingOutputsGoToScratch) {
    startApplication();
    QlAuBridge unit;
    ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
    constexpr uint32_t kFrames = 64;
    HostList none(0, kFrames, 0.0f);
    HostList out(20, kFrames, 9.0f);
    // Just the list entry loses its pointer. The vector behind channel 5 keeps its fill of 9,
    // which shows below that nothing was written.
    out.list().buffers[5].data = nullptr;
    ASSERT_TRUE(renderUntilPosted(&unit, &none, &out, kFrames, 3));
    BlockView view;
    EXPECT_EQ(view.slot(0)[0], 0.0);
    // This is the right sample of the last frame, index 2 * 63 + 1 = 127, so both ends of the
    // block are checked.
    EXPECT_EQ(view.slot(0)[2 * (kFrames - 1) + 1], 0.0);
    EXPECT_EQ(out.channel(4)[0], static_cast<float>(renderedLeft(0.0, 3))) << "pair 2 reads slot 3";
    EXPECT_EQ(out.channel(5)[0], 9.0f) << "its buffer was missing: nothing written there";
    // One input buffer feeds both sides.
    HostList one(1, kFrames, 0.125f);
    // At least three blocks have been posted by now, so the target is the current total plus one;
    // a plain 1 would return at once without rendering the new input.
    ASSERT_TRUE(renderUntilPosted(&unit, &one, &out, kFrames, unit.bridge()->postedBlocks() + 1));
    EXPECT_EQ(view.slot(0)[0], 0.125);
    EXPECT_EQ(view.slot(0)[1], 0.125);
}

TEST_F(AuBridgeTest, SlicesItCannotBridgeTouchNothing) {
    // The seam replaces the maker of bridge objects with one that returns null, which is how
    // initialization is made to fail here.
    QlAuBridge refused(QlAuBridgeSeams{[](bool, const QlVstBridgeSeams&) -> QlVstBridge* { return nullptr; }, {}});
    EXPECT_EQ(refused.DoInitialize(), au::kErrFailedInitialization);
    EXPECT_EQ(refused.bridge(), nullptr);
    HostList in(2, 64, 0.5f);
    HostList out(20, 64, 9.0f);
    uint32_t flags = 0;
    EXPECT_EQ(refused.ProcessBufferLists(flags, in.list(), out.list(), 64), au::kNoErr);
    EXPECT_EQ(out.channel(0)[0], 9.0f) << "no bridge object: nothing touched";

    QlAuBridge unit;
    ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
    BlockView view;
    HostList long_in(2, 8193, 0.5f);
    HostList long_out(20, 8193, 9.0f);
    // Calling ProcessBufferLists directly skips the size check with which Render refuses 8193
    // frames below, so the method's own limit is what gets tested.
    EXPECT_EQ(unit.ProcessBufferLists(flags, long_in.list(), long_out.list(), 8193), au::kNoErr);
    EXPECT_EQ(long_out.channel(0)[0], 9.0f) << "8193 frames: nothing touched";
    EXPECT_EQ(view.header()->bytes, 0u);
    EXPECT_EQ(unit.Render(flags, long_in.list(), long_out.list(), 8193), au::kErrTooManyFramesToProcess);
    // Slices the unit passes but the bridge object ignores come back silent.
    EXPECT_EQ(unit.Render(flags, long_in.list(), long_out.list(), 8192), au::kNoErr);
    EXPECT_EQ(long_out.channel(0)[8191], 0.0f);
    EXPECT_EQ(long_out.channel(19)[4096], 0.0f);
    EXPECT_EQ(long_out.channel(0)[8192], 9.0f) << "past the slice";
    EXPECT_EQ(view.header()->bytes, 0u) << "nothing shared touched";
}

TEST_F(AuBridgeTest, InitializingAgainMakesANewBridgeObjectAndCleanupKeepsIt) {
    QlAuBridge unit;
    ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
    const QlVstBridge* first = unit.bridge();
    unit.DoCleanup();
    EXPECT_EQ(unit.bridge(), first) << "the bridge object stays after a clean-up";
    uint32_t flags = 0;
    HostList in(2, 64, 0.5f);
    HostList out(20, 64, 9.0f);
    EXPECT_EQ(unit.Render(flags, in.list(), out.list(), 64), au::kErrUninitialized);
    ASSERT_EQ(unit.DoInitialize(), au::kNoErr);
    // The address is not compared with first, since a new object may be given the memory of the
    // old one. That the old one went first is seen from isDuplicate.
    ASSERT_NE(unit.bridge(), nullptr);
    EXPECT_FALSE(unit.bridge()->isDuplicate()) << "the old object was gone before the new one opened";
    ASSERT_EQ(unit.SetStreamFormat(au::Scope::output, 0, au::floatFormat(96000.0, 20)), au::kNoErr);
    EXPECT_EQ(unit.sampleRate(), 96000u);
    // 1e12 is far above 4294967295, the largest 32-bit value. The call still reports success, and
    // only the stored rate shows that it was not taken.
    ASSERT_EQ(unit.SetStreamFormat(au::Scope::output, 0, au::floatFormat(1e12, 20)), au::kNoErr);
    EXPECT_EQ(unit.sampleRate(), 96000u) << "a rate beyond 32 bits keeps the one in use";
}

}  // namespace
