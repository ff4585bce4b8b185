#pragma once
/* Two engine instances of one process joined to one in-process room, each with its own room client,
 * account and callback recorder, and a driver thread that plays the audio cycle on each instance's device
 * object. "client-a" sorts before "client-b", so A is the DTLS client. */

#include "engine_room_fixture.h"

#include <TestAccount.h>
#include <TestRoomService.h>
#include <rtp_ses_dev.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

/* The DTLS policy wants peer RSA keys of at least 2048 bits (the system makes 4096). */
inline constexpr uint32_t kDtlsCertKeyBits = 2048;

/** One side: its account, room client, handle and callbacks. */
struct EngineSide {
    std::string client_id;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> account;
    std::shared_ptr<VELTRANO::IVTRoom> room;
    RTP_SES_CTX handle{};
    RTP_SES_OBJ* obj = nullptr;
    RoomCallbacks callbacks;
    int32_t join_id = 0;

    size_t addedCount() {
        return callbacks.read([](RoomCallbacks& c) { return c.added.size(); });
    }
    std::vector<RoomCallbacks::Added> added() {
        return callbacks.read([](RoomCallbacks& c) { return c.added; });
    }
};

/**
 * Plays the audio cycle on both instances' device objects every 10 ms of the wall clock: each captures a
 * tone of its own frequency on both channels (the input is folded to mono) and renders; the per-peer render
 * outputs are kept for the test to read. 48 kHz, 16 bits, 480 frames per cycle.
 */
class AudioCycleDriver {
public:
    static constexpr uint32_t kRate = 48000;
    static constexpr uint32_t kFrames = 480;

    AudioCycleDriver(RTP_SES_DEV_OBJ* a, double hz_a, RTP_SES_DEV_OBJ* b, double hz_b)
        : m_devs{a, b}, m_hz{hz_a, hz_b} {
        m_thread = std::thread([this] { run(); });
    }
    ~AudioCycleDriver() { stop(); }
    AudioCycleDriver(const AudioCycleDriver&) = delete;
    AudioCycleDriver& operator=(const AudioCycleDriver&) = delete;

    void stop() {
        m_running.store(false);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    /** Starts keeping side `side`'s render output of peer slot `slot`, or of the main output for
     *  RTP_SES_DEV_PEER_NUM (frames from now on). */
    void record(size_t side, uint32_t slot) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_record_slot[side] = static_cast<int32_t>(slot);
        m_recorded[side].clear();
    }
    /** The left channel kept so far. */
    std::vector<int16_t> recorded(size_t side) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded[side];
    }
    size_t recordedFrames(size_t side) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded[side].size();
    }

    /** The strongest frequency (Hz, 5 Hz steps from 100 to 3000) of the last `frames` frames, by a DFT at
     *  each step; 0 when the signal is below a floor. Robust to short gaps in the signal. */
    static double frequencyOf(const std::vector<int16_t>& left, size_t frames) {
        if (left.size() < frames || frames < 2) {
            return 0.0;
        }
        const size_t from = left.size() - frames;
        int peak = 0;
        for (size_t i = from; i < left.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(left[i])));
        }
        if (peak < 64) {
            return 0.0;
        }
        double best_hz = 0.0;
        double best_power = 0.0;
        for (double hz = 100.0; hz <= 3000.0; hz += 5.0) {
            double re = 0.0;
            double im = 0.0;
            const double step = 2.0 * M_PI * hz / kRate;
            for (size_t i = from; i < left.size(); ++i) {
                const double phase = step * static_cast<double>(i - from);
                re += left[i] * std::cos(phase);
                im += left[i] * std::sin(phase);
            }
            const double power = re * re + im * im;
            if (power > best_power) {
                best_power = power;
                best_hz = hz;
            }
        }
        return best_hz;
    }

    /** Share of the last `frames` frames that are exactly zero (gaps in the received audio). */
    static double silentShare(const std::vector<int16_t>& left, size_t frames) {
        if (left.size() < frames || frames == 0) {
            return 1.0;
        }
        size_t zeros = 0;
        for (size_t i = left.size() - frames; i < left.size(); ++i) {
            zeros += left[i] == 0 ? 1 : 0;
        }
        return static_cast<double>(zeros) / static_cast<double>(frames);
    }

private:
    void run() {
        const RTP_SES_DEV_AUDIO_FORMAT fmt{kRate, 2, RTP_SES_DEV_PCM_INT16};
        for (RTP_SES_DEV_OBJ* dev : m_devs) {
            rtp_ses_dev_set_capture_format(dev, fmt);
            rtp_ses_dev_set_render_format(dev, fmt);
        }
        std::vector<int16_t> capture(kFrames * 2);
        std::vector<int16_t> main(kFrames * 2);
        std::array<std::vector<int16_t>, RTP_SES_DEV_PEER_NUM> peers;
        for (auto& peer : peers) {
            peer.resize(kFrames * 2);
        }
        uint64_t frame = 0;
        auto next = std::chrono::steady_clock::now();
        /* Bounded: at most 60 s of cycles even if nobody stops the driver. */
        for (int cycle = 0; cycle < 6000 && m_running.load(); ++cycle) {
            for (size_t side = 0; side < 2; ++side) {
                for (uint32_t f = 0; f < kFrames; ++f) {
                    const double t = static_cast<double>(frame + f) / kRate;
                    const auto v =
                        static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * m_hz[side] * t)));
                    capture[2 * f] = v;
                    capture[2 * f + 1] = v;
                }
                (void)rtp_ses_dev_capture_callback(m_devs[side],
                                                   reinterpret_cast<unsigned char*>(capture.data()), kFrames);
                RTP_SES_DEV_RENDER_BUF buf{};
                buf.main = reinterpret_cast<unsigned char*>(main.data());
                for (uint32_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
                    buf.peer[k] = reinterpret_cast<unsigned char*>(peers[k].data());
                }
                buf.frames = kFrames;
                (void)rtp_ses_dev_render_callback(m_devs[side], &buf);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_record_slot[side] >= 0) {
                    const auto slot = static_cast<size_t>(m_record_slot[side]);
                    const auto& out = slot < RTP_SES_DEV_PEER_NUM ? peers[slot] : main;
                    for (uint32_t f = 0; f < kFrames; ++f) {
                        m_recorded[side].push_back(out[2 * f]);
                    }
                }
            }
            frame += kFrames;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next); /* the device clock, not a synchronisation */
        }
    }

    std::array<RTP_SES_DEV_OBJ*, 2> m_devs;
    std::array<double, 2> m_hz;
    std::atomic<bool> m_running{true};
    std::mutex m_mutex;
    std::array<int32_t, 2> m_record_slot{-1, -1};
    std::array<std::vector<int16_t>, 2> m_recorded;
    std::thread m_thread;
};

class TwoEngineFixture : public ::testing::Test {
protected:
    static constexpr const char* kRoom = "room-1";
    static constexpr const char* kPassword = "secret";

    /** false: the manual clock, ticks posted by the test (tick_and_wait). */
    virtual bool realTimer() const { return true; }

    void SetUp() override {
        if (!realTimer()) {
            g_manual_now.store(100000);
            rtp_ses_test_SetClock(manual_clock);
            rtp_ses_test_SetTimerEnabled(false);
        }
        rtp_ses_test_SetCertCreatorParams(kDtlsCertKeyBits, 2);
        ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
        /* The RTP core refuses a member on one of the machine's own addresses (127.0.0.1 among them), so the
         * test connects the two sides itself over 127.0.0.2 and 127.0.0.3 (connectSides). */
        VELTRANO::TestRoom::TestRoomOptions options;
        options.connectPeersOnEntry = false;
        m_service = VELTRANO::TestRoom::TestRoomService::create(options);
        VELTRANO::roomInfo room;
        room.roomId = kRoom;
        room.name = "Room One";
        room.ownerUserId = "user-a";
        room.onlineRemainingSecs = 3600;
        ASSERT_TRUE(m_service->addRoom(room, kPassword));
        setUpSide(m_a, "client-a", "user-a");
        setUpSide(m_b, "client-b", "user-b");
    }

    void TearDown() override {
        if (HasFailure()) {
            /* The engine's own account of what happened. */
            for (const std::string& line : m_log.lines()) {
                std::fprintf(stderr, "log: %s\n", line.c_str());
            }
        }
        if (m_driver) {
            m_driver->stop();
        }
        if (rtp_ses_mod_state() == RTP_SES_MOD_RUNNING) {
            EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
        }
        m_driver.reset();
        if (m_service) {
            EXPECT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
        }
        m_a.room.reset();
        m_b.room.reset();
        m_service.reset();
        rtp_ses_test_SetCertCreatorParams(0, 0);
        rtp_ses_test_SetSignalingStart(nullptr);
        rtp_ses_test_SetTimerEnabled(true);
        rtp_ses_test_SetClock(nullptr);
    }

    void setUpSide(EngineSide& side, const std::string& client_id, const std::string& user_id) {
        side.client_id = client_id;
        side.account = std::make_shared<VELTRANO::TestRoom::TestAccount>(client_id, user_id);
        side.room = m_service->createClient();
        side.room->setAccountDataSource(side.account);
        ASSERT_TRUE(side.room->prepare());
        const RTP_SES_NOTIFYFUNCS table = side.callbacks.table();
        ASSERT_EQ(rtp_ses_SetupInstance(&side.handle, {&table, &side.callbacks}), RTP_SES_OK);
        const RTP_SES_VTROOM_SETUP_PRM prm{side.account, side.room, side.room};
        ASSERT_EQ(rtp_ses_SetVTRoomParams(&side.handle, prm), RTP_SES_OK);
        ASSERT_EQ(on_engine(&side.handle,
                            [&side](RTP_SES_OBJ* obj) {
                                side.obj = obj;
                                obj->dev.host_fmt = {AudioCycleDriver::kRate, 2, 16};
                            }),
                  RTP_SES_OK);
    }

    /** Joins the room with a 48 kHz stereo linear format and waits for the join result. */
    void join(EngineSide& side, RTP_SES_JOIN_MODE mode, RTP_AUD_FMT fmt = {48000, 2, 16},
              RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16) {
        RTP_SES_JOININFO request;
        request.room_id = kRoom;
        request.password = kPassword;
        request.own_fmt = fmt;
        request.own_codec = codec;
        request.mode = mode;
        const size_t before = side.callbacks.read([](RoomCallbacks& c) { return c.joins.size(); });
        ASSERT_EQ(rtp_ses_Join(&side.handle, &request), RTP_SES_OK);
        side.join_id = request.join_id;
        ASSERT_TRUE(wait_until(
            [&] { return side.callbacks.read([](RoomCallbacks& c) { return c.joins.size(); }) > before; },
            std::chrono::seconds(30)));
        ASSERT_EQ(side.callbacks.read([](RoomCallbacks& c) { return c.joins.back().result; }), 0);
    }

    /** A enters as owner, then B as member, then they are connected. */
    void joinBoth() {
        join(m_a, RTP_SES_JOIN_OWNER);
        join(m_b, RTP_SES_JOIN_MEMBER);
        connectSides("ticket-1");
    }

    /** A port of `address` that was free a moment ago. */
    static netc_endpoint freeEndpoint(const char* address) {
        netc_endpoint end{};
        EXPECT_EQ(netc_pton(NETC_AF_INET4, address, &end.addr), NETC_OK);
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address, &addr.sin_addr);
        socklen_t length = sizeof(addr);
        EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &length), 0);
        close(probe);
        end.port = ntohs(addr.sin_port);
        return end;
    }

    /** The peer connection result of one side: its own end first, the partner's second. */
    static VELTRANO::RoomEventObject connectionEvent(const std::string& remote, const std::string& ticket,
                                                     netc_endpoint local, netc_endpoint partner) {
        VELTRANO::RoomEventObject event;
        event.kind = VELTRANO::RoomEventKind::peerConnectionResult;
        event.connectionInfo.endpoints.push_back({local, partner});
        event.connectionInfo.remoteClientId = remote;
        event.connectionInfo.ticketId = ticket;
        event.connectionInfo.roomId = kRoom;
        event.connectionInfo.requestType = "sound";
        return event;
    }

    /** Issues a connection ticket between A (127.0.0.2) and B (127.0.0.3), as the room service does. */
    void connectSides(const std::string& ticket) {
        const netc_endpoint a = freeEndpoint("127.0.0.2");
        const netc_endpoint b = freeEndpoint("127.0.0.3");
        ASSERT_TRUE(m_service->injectEvent(m_a.client_id, connectionEvent(m_b.client_id, ticket, a, b)));
        ASSERT_TRUE(m_service->injectEvent(m_b.client_id, connectionEvent(m_a.client_id, ticket, b, a)));
    }

    /** Waits until both sides reported `count` add_member results. */
    bool waitBothAdded(size_t count = 1, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        return wait_until([&] { return m_a.addedCount() >= count && m_b.addedCount() >= count; }, deadline);
    }

    void startAudio(double hz_a = 1000.0, double hz_b = 600.0) {
        m_driver = std::make_unique<AudioCycleDriver>(&m_a.obj->dev, hz_a, &m_b.obj->dev, hz_b);
    }

    template <typename F>
    auto onEngine(EngineSide& side, F&& reader) {
        decltype(reader(static_cast<RTP_SES_OBJ*>(nullptr))) value{};
        EXPECT_EQ(on_engine(&side.handle, [&](RTP_SES_OBJ* obj) { value = reader(obj); }), RTP_SES_OK);
        return value;
    }

    InternalLogWatch m_log;
    std::shared_ptr<VELTRANO::TestRoom::TestRoomService> m_service;
    EngineSide m_a;
    EngineSide m_b;
    std::unique_ptr<AudioCycleDriver> m_driver;
};

}  // namespace veltrano_test
