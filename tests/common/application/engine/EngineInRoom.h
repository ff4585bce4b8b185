#pragma once

// Initialised engines with the core's stand-in services, the stand-in audio driver and clients of one
// in-process test room service, joined to one room of it: what the cycle tests and the cycle benchmark
// drive. The engines' events reach the manual main queue that the room installs and drains; everything
// here runs on the test's thread, the engines' main thread.

#include <QLAppDrvStandin.h>
#include <QLAppEngine.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>
#include <QLMainWidgets.h>

#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <StandinCoreContext.h>
#include <EngineSettings.h>
#include <StandinStudioManager.h>
#include <StandinUriDataSource.h>
#include <TestAccount.h>
#include <TempFolder.h>
#include <TestRoomService.h>
#include <rtp_ses_room_internal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace engine_test {

inline const std::string kRoomId = "cycle-room";
inline const std::string kRoomPassword = "cycle-password";

/** The main queue and the room service with one room; lives longer than the engines in it. */
class TestRoom {
public:
    /** `route_peers`, when set, routes each ticket's media (see `TestRoomOptions::routePeers`). */
    explicit TestRoom(
        std::function<std::pair<netc_endpoint, netc_endpoint>(const netc_endpoint&, const netc_endpoint&)>
            route_peers = nullptr)
        : m_queue(std::make_shared<VELTRANO::ManualMainQueue>()),
          m_previous_queue(VELTRANO::MainQueue::install(m_queue)) {
        // 4096-bit keys take longer than a join waits for them on a loaded machine under the sanitizers
        // (2048 bits is the least the DTLS policy takes);
        // the session engine's module starts with the first engine, after this.
        rtp_ses_test_SetCertCreatorParams(2048, 2);
        VELTRANO::TestRoom::TestRoomOptions options;
        // Audio between members needs two addresses: the RTP core refuses a partner on its own address.
        options.distinctPeerAddresses = true;
        options.routePeers = std::move(route_peers);
        // A loaded machine (the suite runs in parallel under the sanitizers) delivers slowly.
        options.commandDeliveryWait = std::chrono::seconds(30);
        m_service = VELTRANO::TestRoom::TestRoomService::create(options);
        VELTRANO::roomInfo room;
        room.roomId = kRoomId;
        room.name = "Cycle room";
        room.ownerUserId = "cycle-user-1";
        room.onlineRemainingSecs = 86400;
        m_ready = m_service->addRoom(room, kRoomPassword);
    }
    ~TestRoom() {
        drain();
        (void)m_service->waitUntilIdle(std::chrono::seconds(10));
        VELTRANO::MainQueue::install(m_previous_queue);
        rtp_ses_test_SetCertCreatorParams(0, 0);
    }
    TestRoom(const TestRoom&) = delete;
    TestRoom& operator=(const TestRoom&) = delete;
    TestRoom(TestRoom&&) = delete;
    TestRoom& operator=(TestRoom&&) = delete;

    bool ready() const { return m_ready; }
    VELTRANO::TestRoom::TestRoomService& service() { return *m_service; }

    /** Runs main-queue tasks until `done` holds, for at most `deadline`. */
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (m_queue->runPending() == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }

    void drain() { m_queue->runPending(); }

private:
    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue;
    std::shared_ptr<VELTRANO::MainQueue> m_previous_queue;
    std::shared_ptr<VELTRANO::TestRoom::TestRoomService> m_service;
    bool m_ready = false;
};

/** One engine with its driver, MIDI ports, account, room client and core stand-ins. */
class EngineInRoom {
public:
    EngineInRoom(TestRoom& room, std::string client_id, std::string user_id,
                 QLAppDrvStandin::Options driver_options = {})
        : m_room(room),
          m_driver(std::move(driver_options)),
          m_midi_in(PLATFORM_MIDI_BACKEND_NONE),
          m_midi_out(PLATFORM_MIDI_BACKEND_NONE),
          m_account(
              std::make_shared<VELTRANO::TestRoom::TestAccount>(std::move(client_id), std::move(user_id))) {}

    ~EngineInRoom() {
        if (m_engine.sessionState() != 0) {
            (void)rtp_ses_Leave(m_engine.sessionContext());
            m_engine.leave();
        }
        m_engine.Finalize(true);
        if (m_studio_manager) {
            m_studio_manager->setStudio(nullptr);
        }
        m_room.drain();
    }
    EngineInRoom(const EngineInRoom&) = delete;
    EngineInRoom& operator=(const EngineInRoom&) = delete;
    EngineInRoom(EngineInRoom&&) = delete;
    EngineInRoom& operator=(EngineInRoom&&) = delete;

    /** Initialises the engine and connects it to the room service; with `start_driver` the stand-in
     *  driver runs (it sets the host format), else the host format is set directly. */
    bool start(bool start_driver = false, const std::string& preferences_json = "{}") {
        QLAppInitParam param = m_start_record;
        param.audio_driver = &m_driver;
        param.midi_in = &m_midi_in;
        param.midi_out = &m_midi_out;
        if (!m_engine.Initialize(param)) {
            return false;
        }
        m_room_client = m_room.service().createClient();
        m_room_client->setAccountDataSource(m_account);
        if (!m_room_client->prepare()) {
            return false;
        }
        // The real settings manager over a settings folder of this member's own.
        m_settings = VELTRANO::CoreStandin::makeSettingsManager(m_settings_folder.path().string(), &m_engine,
                                                                preferences_json);
        if (!m_settings) {
            return false;
        }
        VELTRANO::CoreStandin::StandinCoreContext::Parts parts;
        parts.uri_data_source = std::make_shared<VELTRANO::CoreStandin::StandinUriDataSource>();
        parts.settings_manager = m_settings;
        parts.account_data_source = m_account;
        m_studio_manager =
            std::make_shared<VELTRANO::CoreStandin::StandinStudioManager>(&m_engine.getStudio());
        parts.studio_data_source = m_studio_manager;
        parts.studio_delegate = m_studio_manager;
        m_core = std::make_shared<VELTRANO::CoreStandin::StandinCoreContext>(std::move(parts));
        m_engine.SetCoreContext(m_core, nullptr, m_room_client, m_room_client);
        if (start_driver) {
            return m_driver.Start();
        }
        // The session engine takes a join only with a host format; the driver's start would set it.
        const RTP_AUD_FMT host{48000, 2, 16};
        return rtp_ses_dev_SetHostFormat(m_engine.sessionContext(), &host) == RTP_SES_OK;
    }

    /** Hands the engine this member's core stand-ins and room client again, after something else (a
     *  built core) gave it its own; before `join`. */
    bool rebindCoreContext() {
        return m_engine.SetCoreContext(m_core, nullptr, m_room_client, m_room_client);
    }

    /** Joins the room (0 owner, 1 member) and waits until the join result made the session state 2. */
    bool join(int mode) {
        VELTRANO::RoomProperty property;
        property.id = kRoomId;
        m_studio_manager->enterRoom(property, mode == 0, m_account->getClientId());
        m_engine.mainWidgets().room_nick.text = m_account->getClientId();
        // The join result decides: state 2 in the room, back to 0 when the entry failed.
        return m_engine.join(mode, kRoomId, kRoomPassword) &&
               m_room.waitFor([this] { return m_engine.sessionState() != 1; }, std::chrono::seconds(90)) &&
               m_engine.sessionState() == 2;
    }

    /** The start record `start` hands the engine, apart from the driver and the MIDI ports. */
    QLAppInitParam& startRecord() { return m_start_record; }
    QLApp_& engine() { return m_engine; }
    QLAppDrvStandin& driver() { return m_driver; }
    VELTRANO::CoreStandin::StandinStudioManager& studioManager() { return *m_studio_manager; }
    TestRoom& room() { return m_room; }
    std::string clientId() const { return m_account->getClientId(); }

private:
    TestRoom& m_room;
    QLAppDrvStandin m_driver;
    QLMIDIINDevice m_midi_in;
    QLMIDIOUTDevice m_midi_out;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_room_client;
    std::shared_ptr<VELTRANO::CoreStandin::StandinStudioManager> m_studio_manager;
    std::shared_ptr<VELTRANO::CoreStandin::StandinCoreContext> m_core;
    veltrano_test::TempFolder m_settings_folder{"veltrano-engine-settings"};
    std::shared_ptr<VELTRANO::SettingsManager> m_settings;
    QLAppInitParam m_start_record;
    // Last: destroyed first, while everything it points at still lives.
    QLApp_ m_engine;
};

}  // namespace engine_test
