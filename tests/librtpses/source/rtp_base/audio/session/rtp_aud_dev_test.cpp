// The device adapter's slot table.

#include <rtp_aud_dev.h>

#include <gtest/gtest.h>

namespace {

// Its address is also the argument the callback must receive, so one object serves as both counter
// and identity check.
int g_calls = 0;
// Device id 259 is 1 * 256 + 3, so slot 3 of instance 1, and any other id fails the test. The
// result 7 differs from both the placeholder's 0 and the -1 of a refused id, which lets a caller
// tell the three outcomes apart.
int countingCallback(int device, void* arg, unsigned char* pcm, unsigned int bytes) {
    ++g_calls;
    EXPECT_EQ(device, 259);
    EXPECT_EQ(arg, &g_calls);
    if (bytes > 0) {
        pcm[0] = 0x5A;
    }
    return 7;
}

uint32_t interval10ms() {
    return 10;
}

class DeviceAdapterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rtp_aud_dev_Init(), 0u); }
    void TearDown() override { EXPECT_EQ(rtp_aud_dev_End(), 0u); }
};

// An id is instance * 256 + slot, with slots 0 to 10. So 256 + 11 names slot 11 of a bound
// instance and is refused for the slot alone, while 512 + 1 has a valid slot and is refused for
// its instance.
TEST_F(DeviceAdapterTest, IdsAddressBoundInstancesAndSlotsBelowEleven) {
    const RTP_AUD_FMT fmt{48000, 2, 16};
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, &fmt, nullptr, countingCallback), 0xFFFFFFFFu)
        << "instance 1 unbound";
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, interval10ms), 0u);
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, &fmt, nullptr, countingCallback), 259u);
    EXPECT_EQ(rtp_aud_dev_RenderStart(256 + 11, &fmt, nullptr, countingCallback), 0xFFFFFFFFu);
    EXPECT_EQ(rtp_aud_dev_CaptureStart(512 + 1, &fmt, nullptr, countingCallback), 0xFFFFFFFFu)
        << "instance 2";
    // The low byte 3 would be a valid slot, so the refusal has to come from the upper bits.
    EXPECT_EQ(rtp_aud_dev_CaptureStart(0xFFFFFF03u, &fmt, nullptr, countingCallback), 0xFFFFFFFFu)
        << "negative";
    EXPECT_EQ(rtp_aud_dev_GetRenderInterval(259), 10u);
    EXPECT_EQ(rtp_aud_dev_GetRenderInterval(3), 0u) << "instance 0 unbound";
    EXPECT_EQ(rtp_aud_dev_GetRenderDelay(259), 0u);
    EXPECT_EQ(rtp_aud_dev_GetCaptureDelay(259), 0u);
    EXPECT_EQ(rtp_aud_dev_BindInstance(2, 1, interval10ms), 0xFFFFFFFFu);
}

TEST_F(DeviceAdapterTest, CycleCallsTheInstalledCallbackUntilStopped) {
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, nullptr), 0u);
    // Set before either start and not repeated, so this also shows that RenderStart and
    // CaptureStart leave the argument in place for both directions.
    ASSERT_EQ(rtp_aud_dev_SetCallbackArg(259, &g_calls), 0u);
    g_calls = 0;
    unsigned char pcm[4] = {};
    EXPECT_FALSE(rtp_aud_dev_IsRendering(259));
    // A bound but idle slot answers 0 and leaves the buffer untouched.
    EXPECT_EQ(rtp_aud_dev_Render(259, pcm, sizeof(pcm)), 0) << "placeholder";
    EXPECT_EQ(pcm[0], 0);
    ASSERT_EQ(rtp_aud_dev_RenderStart(259, nullptr, nullptr, countingCallback), 259u);
    ASSERT_EQ(rtp_aud_dev_CaptureStart(259, nullptr, nullptr, countingCallback), 259u);
    EXPECT_TRUE(rtp_aud_dev_IsRendering(259));
    EXPECT_TRUE(rtp_aud_dev_IsCapturing(259));
    EXPECT_EQ(rtp_aud_dev_Render(259, pcm, sizeof(pcm)), 7);
    EXPECT_EQ(rtp_aud_dev_Capture(259, pcm, sizeof(pcm)), 7);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(rtp_aud_dev_RenderStop(259), 0u);
    EXPECT_EQ(rtp_aud_dev_CaptureStop(259), 0u);
    EXPECT_FALSE(rtp_aud_dev_IsRendering(259));
    EXPECT_EQ(rtp_aud_dev_Render(259, pcm, sizeof(pcm)), 0);
    EXPECT_EQ(g_calls, 2);
    // Id 11 means slot 11 of instance 0, so stop returns the error code and render returns -1
    // rather than the placeholder's 0.
    EXPECT_EQ(rtp_aud_dev_RenderStop(11), 0xFFFFFFFFu);
    EXPECT_EQ(rtp_aud_dev_Render(11, pcm, sizeof(pcm)), -1);

    // The slot is left rendering on purpose: only the unbind can clear it before the instance is
    // bound again.
    ASSERT_EQ(rtp_aud_dev_RenderStart(259, nullptr, nullptr, countingCallback), 259u);
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 0, nullptr), 0u);
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, nullptr), 0u);
    EXPECT_FALSE(rtp_aud_dev_IsRendering(259)) << "unbinding resets the slots";
}

// Never called here; the tests only compare its address.
int doublesReader(void* /*arg*/, double* /*frames*/, unsigned int /*channels*/, unsigned int /*count*/) {
    return 0;
}

int idleCallback(int /*device*/, void* /*arg*/, unsigned char* /*pcm*/, unsigned int /*bytes*/) {
    return 0;
}

/** An engine instance's slot fields, as its device object keeps them. */
struct EngineSlots {
    // These arrays are written through the pointers that refs() hands out, so the object has to
    // stay alive and in place while it is attached.
    RTP_AUD_DEV_CB render[RTP_AUD_DEV_SLOTS] = {};
    RTP_AUD_DEV_DOUBLES_CB doubles[RTP_AUD_DEV_SLOTS] = {};
    RTP_AUD_DEV_CB capture[RTP_AUD_DEV_SLOTS] = {};
    void* arg[RTP_AUD_DEV_SLOTS] = {};
    RTP_AUD_DEV_INTERVAL_FUNC interval = nullptr;

    /** Every slot's fields, the doubles reader only where `takes_doubles`. */
    RTP_AUD_DEV_PEER_REFS refs(bool (*takes_doubles)(uint32_t slot)) {
        RTP_AUD_DEV_PEER_REFS r{};
        for (uint32_t k = 0; k < RTP_AUD_DEV_SLOTS; ++k) {
            r.render_cb[k] = &render[k];
            // A null pointer tells the adapter that this slot has no reader field, which is
            // different from a field that holds null.
            r.render_doubles_cb[k] = takes_doubles(k) ? &doubles[k] : nullptr;
            r.capture_cb[k] = &capture[k];
            r.cb_arg[k] = &arg[k];
        }
        r.idle_render = idleCallback;
        r.idle_capture = idleCallback;
        r.get_interval = &interval;
        return r;
    }
};

TEST_F(DeviceAdapterTest, TheDoublesReaderComesAndGoesWithTheRenderCallbackWhereASlotTakesOne) {
    EngineSlots engine;
    const RTP_AUD_DEV_PEER_REFS refs = engine.refs([](uint32_t slot) { return slot != 4; });
    // Instance 0 has no offset in its ids, so the ids 3 to 7 below are the slot numbers
    // themselves.
    ASSERT_EQ(rtp_aud_dev_AttachInstance(0, &refs), 0u);

    ASSERT_EQ(rtp_aud_dev_RenderStart(3, nullptr, nullptr, countingCallback, doublesReader), 3u);
    EXPECT_EQ(engine.render[3], countingCallback);
    EXPECT_EQ(engine.doubles[3], doublesReader);
    ASSERT_EQ(rtp_aud_dev_RenderStart(4, nullptr, nullptr, countingCallback, doublesReader), 4u)
        << "a slot without a reader field renders PCM";
    EXPECT_EQ(engine.render[4], countingCallback);
    ASSERT_EQ(rtp_aud_dev_RenderStart(5, nullptr, nullptr, countingCallback), 5u);
    EXPECT_EQ(engine.doubles[5], nullptr) << "a PCM-only session leaves no reader";

    EXPECT_EQ(rtp_aud_dev_RenderStop(3), 0u);
    // Stopping installs the idle callback in the render field, while the reader field goes back to
    // null.
    EXPECT_EQ(engine.render[3], idleCallback);
    EXPECT_EQ(engine.doubles[3], nullptr);

    // A reader left from an earlier session goes when a PCM-only one starts in its slot.
    ASSERT_EQ(rtp_aud_dev_RenderStart(6, nullptr, nullptr, countingCallback, doublesReader), 6u);
    ASSERT_EQ(rtp_aud_dev_RenderStart(6, nullptr, nullptr, countingCallback), 6u);
    EXPECT_EQ(engine.doubles[6], nullptr);

    ASSERT_EQ(rtp_aud_dev_RenderStart(7, nullptr, nullptr, countingCallback, doublesReader), 7u);
    // Slot 7 is still rendering here. Detaching also has to come before `engine` goes out of
    // scope, since the adapter holds pointers into it.
    ASSERT_EQ(rtp_aud_dev_AttachInstance(0, nullptr), 0u);
    EXPECT_EQ(engine.render[7], idleCallback) << "detaching idles every slot";
    EXPECT_EQ(engine.doubles[7], nullptr);
}

}  // namespace
