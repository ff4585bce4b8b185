/*
 * Tests the engine's device side: the calls an audio thread makes directly, the log of callback
 * intervals, the recorder and the stream figures of a member. Time comes from a manual clock, so
 * interval figures can be worked out by hand. The driver runs whole audio cycles, and the recorder
 * is fed with what each cycle hands out. Recorder errors are raised by calling its callback from
 * the test and reach the application later, so those tests wait for them. Member figures are set
 * up by writing the slot's fields on the engine.
 */
#include "media_test_support.h"

#include <rtp_ses_recorder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using veltrano_test::g_manual_now;
using veltrano_test::MediaDriver;
using veltrano_test::MediaTempDir;
using veltrano_test::on_engine;
using veltrano_test::place_member;
using veltrano_test::read_on_engine;
using veltrano_test::RecErrorRecorder;
using veltrano_test::wait_until;

using RtpSesMediaDevTest = veltrano_test::EngineFixture;

// Returns a value other than 0, so that an entry kept from the table can be told from one that was
// filled in.
uint32_t interval_7() {
    return 7;
}

TEST_F(RtpSesMediaDevTest, DirectCallsRefuseAnUnboundHandle) {
    RTP_SES_CTX unbound{};
    RTP_SES_CTX elsewhere{&m_handle, m_handle.instance};  // self points at another handle
    // The capture and render setters have two overloads, one for the device's own format and one
    // for a pointer to the engine's; the loop below goes through both.
    const RTP_SES_DEV_AUDIO_FORMAT device{44100, 2, RTP_SES_DEV_PCM_INT16};
    const RTP_AUD_FMT fmt{44100, 2, 16};
    unsigned char pcm[16] = {};
    RTP_SES_DEV_RENDER_BUF buf{};
    buf.frames = 1;
    // Three ways to be unbound: no handle, an empty one, and one that names a live instance but
    // whose self pointer is not its own address. The cast gives the list one element type, which a
    // bare nullptr would break.
    for (RTP_SES_CTX* h : {static_cast<RTP_SES_CTX*>(nullptr), &unbound, &elsewhere}) {
        EXPECT_EQ(rtp_ses_dev_RenderCallback(h, &buf), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_CaptureCallback(h, pcm, 1), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_SetCaptureFormat(h, device), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_SetRenderFormat(h, device), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_SetCaptureFormat(h, &fmt), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_SetRenderFormat(h, &fmt), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_SetRecordFormat(h, &fmt), RTP_SES_ERR_STATE);
        EXPECT_EQ(rtp_ses_dev_SetMode(h, 0), RTP_SES_ERR_STATE);
    }
    // A released handle is refused too.
    RTP_SES_CTX released = m_handle;
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    // The copy still points at the old handle. With self corrected it no longer fails for that
    // reason, so the refusal below must come from the release.
    released.self = &released;
    EXPECT_EQ(rtp_ses_dev_CaptureCallback(&released, pcm, 1), RTP_SES_ERR_STATE);
}

TEST_F(RtpSesMediaDevTest, FormatSettersCheckWhatTheyMap) {
    const RTP_AUD_FMT cases[] = {{48000, 2, 16}, {48000, 2, 24}, {48000, 2, 32}};
    for (const RTP_AUD_FMT& fmt : cases) {
        EXPECT_EQ(rtp_ses_dev_SetCaptureFormat(&m_handle, &fmt), RTP_SES_OK) << int{fmt.bits};
        EXPECT_EQ(rtp_ses_dev_SetRenderFormat(&m_handle, &fmt), RTP_SES_OK) << int{fmt.bits};
    }
    // A depth of 20 bits has no device format to map to, unlike 16, 24 and 32.
    const RTP_AUD_FMT twenty{48000, 2, 20};
    EXPECT_EQ(rtp_ses_dev_SetCaptureFormat(&m_handle, &twenty), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_dev_SetRenderFormat(&m_handle, static_cast<const RTP_AUD_FMT*>(nullptr)),
              RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_dev_SetRecordFormat(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_dev_SetMode(&m_handle, 3), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_dev_SetMode(&m_handle, 0), RTP_SES_OK);

    const RTP_AUD_FMT host_cases[] = {{32000, 2, 16}, {44100, 1, 16}};
    for (const RTP_AUD_FMT& fmt : host_cases) {
        // The host format call answers with this code for a wrong rate, for mono and for null
        // alike, where the setters above use BADPARAM.
        EXPECT_EQ(rtp_ses_dev_SetHostFormat(&m_handle, &fmt), RTP_SES_ERR_NOT_RUNNING);
    }
    EXPECT_EQ(rtp_ses_dev_SetHostFormat(&m_handle, nullptr), RTP_SES_ERR_NOT_RUNNING);
    const RTP_AUD_FMT host{48000, 2, 16};
    EXPECT_EQ(rtp_ses_dev_SetHostFormat(&m_handle, &host), RTP_SES_OK);
    // Read back on the engine to show that the value was stored and not just accepted.
    EXPECT_EQ(read_on_engine<uint32_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.host_fmt.rate; }),
              48000u);
}

TEST_F(RtpSesMediaDevTest, DelayFuncsReplaceMissingEntries) {
    EXPECT_EQ(rtp_ses_dev_SetDelayFuncs(&m_handle, nullptr), RTP_SES_ERR_NOT_RUNNING);
    // Three entries are missing and one is given, so both kinds of entry are seen in one call.
    const RTP_SES_DEV_DELAYFUNCS funcs{nullptr, nullptr, nullptr, interval_7};
    ASSERT_EQ(rtp_ses_dev_SetDelayFuncs(&m_handle, &funcs), RTP_SES_OK);
    const auto read = read_on_engine<std::vector<uint32_t>>(&m_handle, [](RTP_SES_OBJ* obj) {
        const RTP_SES_DEV_DELAYFUNCS& f = obj->dev.delay_funcs;
        // All four are called without a null check: an entry left empty would crash here.
        return std::vector<uint32_t>{f.get_render_delay(), f.get_capture_delay(), f.get_internal_delay(),
                                     f.get_interval()};
    });
    EXPECT_EQ(read, (std::vector<uint32_t>{0, 0, 0, 7}));
}

TEST_F(RtpSesMediaDevTest, RenderCallsFeedTheIntervalLog) {
    MediaDriver driver(&m_handle);  // prepares the start at the manual clock's 1000 ms
    // A buffer with no frames, used at the end for a callback that the device refuses.
    RTP_SES_DEV_RENDER_BUF empty{};
    const uint32_t steps[] = {30, 10, 12, 8, 10, 10, 14, 6, 10, 99};  // the first and last are left out
    for (uint32_t step : steps) {
        // The clock moves before the cycle, so each step becomes the interval that this cycle's
        // callback logs.
        g_manual_now.fetch_add(step);
        ASSERT_EQ(driver.cycle(), 0u);
    }
    // This 5 ms interval is the newest in the log and does not count; if it did, the minimum below
    // would be 5 and not 6.
    g_manual_now.fetch_add(5);
    EXPECT_EQ(rtp_ses_dev_RenderCallback(&m_handle, &empty), RTP_SES_ERR_NOT_RUNNING)
        << "a refused block is still a callback";
    RTP_SES_INTVAL_LOG log{};
    ASSERT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &log), RTP_SES_OK);
    // Eleven callbacks: intervals 1 to 9 of the log are used.
    EXPECT_EQ(log.minimum, 6u);
    EXPECT_EQ(log.maximum, 99u);
    // The nine intervals add up to 179, which gives about 19.9. The opening 30 ms is absent from
    // the sum, and so is the closing 5 ms.
    EXPECT_DOUBLE_EQ(log.mean, (10.0 + 12 + 8 + 10 + 10 + 14 + 6 + 10 + 99) / 9.0);
    EXPECT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &log), RTP_SES_ERR_NOT_RUNNING) << "read clears the log";

    // The log was emptied by the read, and this gives the next run its own starting time.
    ASSERT_EQ(rtp_ses_dev_PrepareStart(&m_handle), RTP_SES_OK);
    for (int i = 0; i < 4; ++i) {
        g_manual_now.fetch_add(20);
        ASSERT_EQ(driver.cycle(), 0u);
    }
    ASSERT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &log), RTP_SES_OK);
    EXPECT_EQ(log.minimum, 20u) << "the first interval counts from the prepared start";
    EXPECT_EQ(log.maximum, 20u);
}

TEST_F(RtpSesMediaDevTest, IntervalLogReadsDoNotRaceTheAudioThread) {
    MediaDriver driver(&m_handle);
    // Both values are shared with the audio thread, so they are atomic; cycles also tells the
    // reader when callbacks have begun and when they are over.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> cycles{0};
    // While this thread runs, the test uses EXPECT alone. An ASSERT would return with the thread
    // not joined, and its destructor would then end the whole program.
    std::thread audio([&] {
        // The cap of 20000 lets the thread end by itself, and the stop flag ends it sooner.
        for (int i = 0; i < 20000 && !stop.load(); ++i) {
            g_manual_now.fetch_add(10);
            RTP_SES_DEV_RENDER_BUF buf{};
            buf.frames = 0;  // refused by the device, still logged
            (void)rtp_ses_dev_RenderCallback(&m_handle, &buf);
            cycles.fetch_add(1);
        }
    });
    // Read only once the audio thread is running, so the reads overlap its callbacks.
    while (cycles.load() == 0) {
        std::this_thread::yield();
    }
    int reads = 0;
    // Stops early once the thread has made its last call, since later reads would no longer
    // overlap with anything.
    for (int i = 0; i < 300 && cycles.load() < 20000; ++i) {
        RTP_SES_INTVAL_LOG log{};
        // A read can find too few callbacks since the last one cleared the log, so a refusal is
        // not an error and just gets no check.
        if (rtp_ses_GetAudioIntervalLog(&m_handle, &log) == RTP_SES_OK) {
            ++reads;
            // Every call advances the clock by 10 ms, so any torn read would show another value.
            EXPECT_EQ(log.minimum, 10u);
            EXPECT_EQ(log.maximum, 10u);
        }
    }
    // The thread uses the handle, stop and cycles by reference, so it has to end before this
    // function returns.
    stop.store(true);
    audio.join();
    EXPECT_GT(cycles.load(), 0u);
    (void)reads;
}

TEST_F(RtpSesMediaDevTest, RecordingWritesTheRecordOutput) {
    MediaTempDir dir;
    MediaDriver driver(&m_handle);
    const std::string path = (dir.path() / "session.wav").string();
    ASSERT_EQ(rtp_ses_OpenRecFile(&m_handle, path.c_str(), RTP_SES_OPEN_MODE_TRUNCATE), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartRecFile(&m_handle), RTP_SES_OK);
    uint64_t handed = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(driver.cycle(), 0u);
        // A cycle may hand out no record frames; those cycles are skipped and add nothing to the
        // count.
        if (driver.record_frames > 0) {
            ASSERT_EQ(rtpSesWriteRec(driver.record.data(), driver.record_frames * 4), 0);
            // Counted in bytes, 4 for each 16-bit stereo frame, to match the file size checked
            // below.
            handed += driver.record_frames * 4;
        }
    }
    EXPECT_GT(handed, 0u);
    ASSERT_EQ(rtp_ses_StopRecFile(&m_handle), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_CloseRecFile(&m_handle), RTP_SES_OK);
    // 44 bytes are the plain WAV header. The size is read after the close, when header and samples
    // have been written out.
    EXPECT_EQ(std::filesystem::file_size(path), 44 + handed);
    EXPECT_EQ(rtp_ses_OpenRecFile(&m_handle, path.c_str(), 0), RTP_SES_ERR_NOT_RUNNING)
        << "open mode 0 refuses an existing file";
    // A null path gives the same general code as a file that exists, not BADPARAM.
    EXPECT_EQ(rtp_ses_OpenRecFile(&m_handle, nullptr, 1), RTP_SES_ERR_NOT_RUNNING);
}

TEST_F(RtpSesMediaDevTest, RecordingErrorsReachTheApplicationOnTheEngineThread) {
    MediaTempDir dir;
    RecErrorRecorder errors;
    const RTP_SES_NOTIFYFUNCS table = RecErrorRecorder::table();
    // Set before the recording is opened, so that the receiver is in place for any error it
    // raises.
    ASSERT_EQ(rtp_ses_SetNotifyFuncs(&m_handle, &table, &errors), RTP_SES_OK);
    const std::string path = (dir.path() / "session.wav").string();
    ASSERT_EQ(rtp_ses_OpenRecFile(&m_handle, path.c_str(), RTP_SES_OPEN_MODE_TRUNCATE), RTP_SES_OK);
    RTP_SES_OBJ* obj = m_handle.instance;
    // Raises the errors from a thread that belongs to neither the test nor the engine, in the way
    // a file writer would.
    std::thread writer([obj] {
        const RTPSESREC_ERROR_INFO disk_full{1};
        const RTPSESREC_ERROR_INFO other{0};
        // Code 1 must arrive as NORESOURCE and 0 as the general code, in the order in which they
        // were raised.
        callback_rec_error(obj, &disk_full);
        callback_rec_error(obj, &other);
    });
    writer.join();
    // The callback only hands the error on; the join above does not mean that the application has
    // been told.
    ASSERT_TRUE(wait_until([&] { return errors.count() == 2; }));
    {
        // The reports are added on another thread, so the list is read under the recorder's lock.
        std::lock_guard<std::mutex> lock(errors.mutex);
        EXPECT_EQ(errors.codes[0], static_cast<int32_t>(RTP_SES_ERR_NORESOURCE));
        EXPECT_EQ(errors.codes[1], static_cast<int32_t>(RTP_SES_ERR_NOT_RUNNING));
    }
    EXPECT_EQ(rtp_ses_CloseRecFile(&m_handle), RTP_SES_OK);
}

TEST_F(RtpSesMediaDevTest, RecordingErrorsOfAReleasedBindingNeverReachTheNextHandle) {
    MediaTempDir dir;
    const std::string old_path = (dir.path() / "old.wav").string();
    ASSERT_EQ(rtp_ses_OpenRecFile(&m_handle, old_path.c_str(), RTP_SES_OPEN_MODE_TRUNCATE), RTP_SES_OK);
    RTP_SES_OBJ* obj = m_handle.instance;
    // Released without closing the recording, which leaves a writer that can still fail for a
    // binding that is gone.
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);

    // The next handle takes the same instance while the old recording is still open.
    RecErrorRecorder errors;
    const RTP_SES_NOTIFYFUNCS table = RecErrorRecorder::table();
    RTP_SES_CTX next{};
    ASSERT_EQ(rtp_ses_SetupInstance(&next, {&table, &errors}), RTP_SES_OK);
    // The case exists only if the new handle gets the same object; with another one the late error
    // could not reach it anyway.
    ASSERT_EQ(next.instance, obj);
    const RTPSESREC_ERROR_INFO disk_full{1};
    callback_rec_error(obj, &disk_full);  // the old recording's writer fails late

    // Once the next handle opens its own recording, its errors are its own; the late one came first
    // on the same pool and was dropped.
    const std::string new_path = (dir.path() / "new.wav").string();
    ASSERT_EQ(rtp_ses_OpenRecFile(&next, new_path.c_str(), RTP_SES_OPEN_MODE_TRUNCATE), RTP_SES_OK);
    const RTPSESREC_ERROR_INFO other{0};
    callback_rec_error(obj, &other);
    // No delay is needed to prove that the first error was dropped: it was queued ahead of this
    // one, so once the second is here the first has been dealt with.
    ASSERT_TRUE(wait_until([&] { return errors.count() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(errors.mutex);
        // Compares the whole list. Had the late error come through, NORESOURCE would stand in
        // front.
        EXPECT_EQ(errors.codes, (std::vector<int32_t>{static_cast<int32_t>(RTP_SES_ERR_NOT_RUNNING)}));
    }
    EXPECT_EQ(rtp_ses_CloseRecFile(&next), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_CleanInstance(&next), RTP_SES_OK);
}

TEST_F(RtpSesMediaDevTest, StreamFiguresOfAMemberSlot) {
    const rtp_ses::MemberID member("member-4");
    // A default member, used below as the one that names nobody.
    const rtp_ses::MemberID nobody;
    place_member(&m_handle, 4, member.clientId(), RTP_SES_CODEC_ICF);
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            obj->dev.peer[4].send_fmt = RTP_AUD_FMT{24000, 1, 16};
                            // A ratio of 0.625 means 37.5 percent saved, and the fraction is cut
                            // off to give 37.
                            obj->remote[4].icf_ctx.ratio = 0.625;
                        }),
              RTP_SES_OK);
    uint32_t percent = 0;
    ASSERT_EQ(rtp_ses_GetCompRate(&m_handle, member, &percent), RTP_SES_OK);
    EXPECT_EQ(percent, 37u);
    // Linear audio reports 0 although a ratio of 0.5 is set, so the ratio is not used there. With
    // 0.3 the mixed coder saves 70 percent. A ratio of 1.25 would give -25, which the unsigned
    // result cannot hold, so 0 is expected.
    const struct {
        RTP_SES_CODEC codec;
        double ratio;
        uint32_t percent;
    } codecs[] = {{RTP_SES_CODEC_LINEAR16, 0.5, 0},
                  {RTP_SES_CODEC_G711_ULAW, 0.5, 50},
                  {RTP_SES_CODEC_ULAW_ICF, 0.3, 70},
                  {RTP_SES_CODEC_ICF_LOW3, 1.25, 0}};  // an expanding coder reads as no compression
    for (const auto& c : codecs) {
        // Codec and ratio change in one engine call, so no other engine work can see the new codec
        // with the old ratio.
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                obj->remote[4].codec = c.codec;
                                obj->remote[4].icf_ctx.ratio = c.ratio;
                            }),
                  RTP_SES_OK);
        ASSERT_EQ(rtp_ses_GetCompRate(&m_handle, member, &percent), RTP_SES_OK);
        EXPECT_EQ(percent, c.percent) << "codec " << c.codec;
    }
    EXPECT_EQ(rtp_ses_GetCompRate(&m_handle, nobody, &percent), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetCompRate(&m_handle, member, nullptr), RTP_SES_ERR_BADPARAM);
    // A well-formed member that has no slot gives another code than an empty member or a null
    // output.
    EXPECT_EQ(rtp_ses_GetCompRate(&m_handle, rtp_ses::MemberID("x"), &percent), RTP_SES_ERR_NOT_RUNNING);

    RTP_AUD_FMT fmt{};
    // Starts with a codec other than the expected one, so the check shows that the call wrote it.
    // The expected value is the last row of the loop above.
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    ASSERT_EQ(rtp_ses_GetAudioFormat(&m_handle, member, &fmt, &codec), RTP_SES_OK);
    EXPECT_EQ(fmt.rate, 24000u);
    EXPECT_EQ(fmt.channels, 1);
    EXPECT_EQ(codec, RTP_SES_CODEC_ICF_LOW3);
    EXPECT_EQ(rtp_ses_GetAudioFormat(&m_handle, member, nullptr, &codec), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetAudioFormat(&m_handle, rtp_ses::MemberID("x"), &fmt, &codec),
              RTP_SES_ERR_NOT_RUNNING);

    uint32_t local = 0;
    uint32_t remote = 0;
    EXPECT_EQ(rtp_ses_GetLossRate(&m_handle, member, &local, &remote), RTP_SES_ERR_NOT_RUNNING)
        << "no audio session, no RTCP record";
    // The same member without a session gives NOT_RUNNING above, so the null output is noticed
    // before the session is looked for.
    EXPECT_EQ(rtp_ses_GetLossRate(&m_handle, member, &local, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetLossRate(&m_handle, nobody, &local, &remote), RTP_SES_ERR_BADPARAM);

    // The receive buffer's two pairs of counters: concealment, and the audio dropped when it was full.
    using CounterRead = uint32_t (*)(RTP_SES_CTX*, const rtp_ses::MemberID&, uint32_t*, uint32_t*);
    // Both functions have the same signature, so one loop holds them to the same rules through a
    // function pointer.
    for (const CounterRead read :
         {CounterRead{rtp_ses_GetConcealCount}, CounterRead{rtp_ses_GetOverflowCount}}) {
        uint32_t first = 0;
        uint32_t second = 0;
        EXPECT_EQ(read(&m_handle, member, &first, &second), RTP_SES_ERR_NOT_RUNNING)
            << "no audio session, no receive buffer";
        EXPECT_EQ(read(&m_handle, member, &first, nullptr), RTP_SES_ERR_BADPARAM);
        EXPECT_EQ(read(&m_handle, nobody, &first, &second), RTP_SES_ERR_BADPARAM);
        EXPECT_EQ(read(&m_handle, rtp_ses::MemberID("x"), &first, &second), RTP_SES_ERR_NOT_RUNNING);
    }
}

}  // namespace
