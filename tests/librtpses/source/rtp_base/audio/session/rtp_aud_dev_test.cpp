// The device adapter's slot table.

#include <rtp_aud_dev.h>

#include <gtest/gtest.h>

namespace {

int g_calls = 0;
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

TEST_F(DeviceAdapterTest, IdsAddressBoundInstancesAndSlotsBelowEleven) {
    const RTP_AUD_FMT fmt{48000, 2, 16};
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, &fmt, nullptr, countingCallback), 0xFFFFFFFFu)
        << "instance 1 unbound";
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, interval10ms), 0u);
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, &fmt, nullptr, countingCallback), 259u);
    EXPECT_EQ(rtp_aud_dev_RenderStart(256 + 11, &fmt, nullptr, countingCallback), 0xFFFFFFFFu);
    EXPECT_EQ(rtp_aud_dev_CaptureStart(512 + 1, &fmt, nullptr, countingCallback), 0xFFFFFFFFu)
        << "instance 2";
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
    ASSERT_EQ(rtp_aud_dev_SetCallbackArg(259, &g_calls), 0u);
    g_calls = 0;
    unsigned char pcm[4] = {};
    EXPECT_FALSE(rtp_aud_dev_IsRendering(259));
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
    EXPECT_EQ(rtp_aud_dev_RenderStop(11), 0xFFFFFFFFu);
    EXPECT_EQ(rtp_aud_dev_Render(11, pcm, sizeof(pcm)), -1);

    ASSERT_EQ(rtp_aud_dev_RenderStart(259, nullptr, nullptr, countingCallback), 259u);
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 0, nullptr), 0u);
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, nullptr), 0u);
    EXPECT_FALSE(rtp_aud_dev_IsRendering(259)) << "unbinding resets the slots";
}

}  // namespace
