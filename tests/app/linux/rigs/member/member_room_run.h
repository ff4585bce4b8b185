#pragma once
/* One room of veltrano-member processes with the local room service and the rendezvous stand-in, for the
 * room tests and the room benchmark: every process is started with its output in a folder the caller
 * owns and is stopped by pid. */

#include "member_process.h"

#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <TestCa.h>
#include <picojson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

using namespace std::chrono_literals;

// Distinct, none a whole-number or simple multiple of another, 6 % or more apart.
inline constexpr double kTones[10] = {311, 330, 350, 372, 395, 419, 445, 721, 953, 1012};
inline constexpr const char* kRendezvousName = "rendezvous.test";
inline constexpr const char* kRoomId = "member-room";
// Long and unlike anything else on a command line, so that a search for it finds only the password.
inline constexpr const char* kRoomPassword = "Room-Secret-5093-qz";
inline constexpr double kSeconds = 8.0;
// Newly added partners fade in over 4 s; the tones are judged after that.
inline constexpr double kJudgedFromS = 5.0;

/* VELTRANO_MEMBER_BIN names an optimised build of the program: ten engines keep their audio cycles in
 * real time on two cores only without the sanitizers. */
inline std::string memberProgram() {
    const char* other = std::getenv("VELTRANO_MEMBER_BIN");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(VELTRANO_MEMBER_PROGRAM);
}

/** Members listed for the room by the service. */
inline size_t listedMembers(const veltrano::test::RoomServiceProcess& service) {
    picojson::value answer;
    const std::string body = service.control("room", std::string(R"({"roomId":")") + kRoomId + "\"}");
    if (!picojson::parse(answer, body).empty() || !answer.get("room").is<picojson::object>()) {
        return 0;
    }
    return answer.get("room").get("members").get<picojson::array>().size();
}

/** The rendezvous stand-in program, stopped by pid when the object goes. */
class RendezvousProgram {
public:
    RendezvousProgram(const TempFolder& folder, const veltrano::test::TestCertificate& cert)
        : m_process({VELTRANO_RENDEZVOUS_PROGRAM, "--cert", cert.cert_path, "--key", cert.key_path,
                     "--address", "127.0.0.1", "--port", "0", "--knob", "auto_introduce=1", "--stdin", "0"},
                    folder.file("rendezvous.out"), folder.file("rendezvous.err")) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until && m_process.isRunning()) {
            const std::string out = m_process.output();
            unsigned port = 0;
            if (std::sscanf(out.c_str(), "port %u", &port) == 1 && out.find('\n') != std::string::npos) {
                m_port = static_cast<uint16_t>(port);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    ~RendezvousProgram() {
        m_process.signal(SIGTERM);
        (void)m_process.waitFor(10s);
    }
    uint16_t port() const { return m_port; }

private:
    MemberProcess m_process;
    uint16_t m_port = 0;
};

/** What a run may change from a room where every member is expected to join. */
struct MemberRoomSettings {
    int expect_members = 0;  // what each member is told to expect; 0: the members started
    double join_timeout_s = 150;
    std::string password = kRoomPassword;  // the members' password (the room's is kRoomPassword)
    int started = 0;                       // members started with the run (the others by startMember); 0: all
    std::vector<std::string> service_args;  // more options of the local room service
};

/** The stand-ins, the room and the member processes of one run. */
class MemberRoomRun {
public:
    MemberRoomRun(const TempFolder& folder, int members, uint32_t frames, double seconds,
                  const MemberRoomSettings& settings = {})
        : m_folder(folder), m_members(members), m_seconds(seconds), m_frames(frames), m_settings(settings) {
        std::filesystem::create_directory(folder.path() / "ca");
        m_ca = std::make_unique<veltrano::test::TestCa>(folder.file("ca"));
        const auto service_cert = m_ca->issue("localhost", {"127.0.0.1"});
        const auto rendezvous_cert = m_ca->issue(kRendezvousName, {"127.0.0.1"});
        m_rendezvous = std::make_unique<RendezvousProgram>(folder, rendezvous_cert);
        if (m_rendezvous->port() == 0) {
            throw std::runtime_error("the rendezvous stand-in did not start");
        }
        std::vector<std::string> service_args{
            "--ticket-server-url",
            "nsgm://" + std::string(kRendezvousName) + ":" + std::to_string(m_rendezvous->port())};
        service_args.insert(service_args.end(), settings.service_args.begin(), settings.service_args.end());
        m_service = std::make_unique<veltrano::test::RoomServiceProcess>(service_cert, service_args);
        m_service->setControlTrust(m_ca->certPath());
        m_service->control("addRoom", std::string(R"({"roomId":")") + kRoomId +
                                          R"(","name":"room","ownerUserId":"user-1","password":")" +
                                          kRoomPassword + R"(","maxMemberCount":10})");
        // Every member reads the password from a file only its owner may read, as the program demands.
        m_password_file = folder.secretFile("password", settings.password);
        if (m_password_file.empty()) {
            throw std::runtime_error("no password file");
        }
        for (int i = 1; i <= members; ++i) {
            const std::string n = std::to_string(i);
            m_service->control("addToken", R"({"token":"token-)" + n + R"(","userId":"user-)" + n + "\"}");
            if (folder.secretFile("token-" + n, "token-" + n).empty()) {
                throw std::runtime_error("no token file");
            }
        }
        m_started = std::chrono::steady_clock::now();
        m_processes.resize(static_cast<size_t>(members));
        for (int i = 1; i <= (settings.started > 0 ? settings.started : members); ++i) {
            startMember(i);
        }
    }

    /** Starts member `i` (1-based), or starts it again with the same client id once it has ended. */
    void startMember(int i) {
        auto& slot = m_processes.at(static_cast<size_t>(i - 1));
        if (slot && slot->isRunning()) {
            (void)slot->waitFor(std::chrono::milliseconds(0));
            if (slot->isRunning()) {
                throw std::runtime_error("member " + std::to_string(i) + " still runs");
            }
        }
        const std::string n = std::to_string(i);
        const std::string round = slot ? "-" + std::to_string(++m_restarts) : std::string();
        std::vector<std::string> argv = {
            memberProgram(),
            "--service",
            m_service->host(),
            "--ca-file",
            m_ca->certPath(),
            "--client-id",
            "client-" + n,
            "--user-id",
            "user-" + n,
            "--token-file",
            m_folder.file("token-" + n),
            "--room",
            kRoomId,
            "--password-file",
            m_password_file,
            "--local-address",
            "127.0.0." + std::to_string(10 + i),
            "--resolve",
            std::string(kRendezvousName) + "=127.0.0.1",
            "--tone",
            std::to_string(kTones[i - 1]),
            "--seconds",
            std::to_string(m_seconds),
            "--frames",
            std::to_string(m_frames),
            "--cert-key-bits",
            "2048",
            "--expect-members",
            std::to_string(m_settings.expect_members > 0 ? m_settings.expect_members : m_members),
            "--join-timeout",
            std::to_string(m_settings.join_timeout_s),
            "--output",
            m_folder.file("member-" + n + round + ".wav"),
            "--log-folder",
            m_folder.file("log-" + n + round),
            "--hold"};
        if (i == 1) {
            argv.push_back("--owner");
        }
        slot.reset();
        slot = std::make_unique<MemberProcess>(argv, m_folder.file("member-" + n + round + ".out"),
                                               m_folder.file("member-" + n + round + ".err"));
    }

    /** Waits until every member has written its output (true) or one ended or the deadline passed. */
    bool waitAllWritten(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            bool all = true;
            for (auto& member : m_processes) {
                if (!member) {
                    continue;  // not started
                }
                const bool written = member->output().find("output written") != std::string::npos;
                if (!written && member->waitFor(0ms) != -1) {
                    return false;  // ended without its output
                }
                all = all && written;
            }
            if (all) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    /** Waits until every member has reported all its partners (true) or one ended or the deadline passed. */
    bool waitAllJoined(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            bool all = true;
            for (auto& member : m_processes) {
                if (!member) {
                    continue;
                }
                const bool joined = member->output().find("partners added:") != std::string::npos;
                if (!joined && member->waitFor(0ms) != -1) {
                    return false;
                }
                all = all && joined;
            }
            if (all) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    /** SIGTERM to every member; their exit statuses (-1 for one that did not end within 60 s). */
    std::vector<int> stopAll() {
        for (auto& member : m_processes) {
            if (member) {
                member->signal(SIGTERM);
            }
        }
        std::vector<int> statuses;
        for (auto& member : m_processes) {
            statuses.push_back(member ? member->waitFor(60s) : -1);
        }
        return statuses;
    }

    std::string output(int member) const { return m_processes[static_cast<size_t>(member - 1)]->output(); }
    /** Waits for the member to end by itself; its exit status, or -1 when it still ran at the deadline. */
    int waitExit(int member, std::chrono::milliseconds deadline) {
        return m_processes[static_cast<size_t>(member - 1)]->waitFor(deadline);
    }
    std::string allOutputs() const {
        std::string text;
        for (const auto& member : m_processes) {
            if (member) {
                text += member->output() + "\n";
            }
        }
        return text;
    }
    /** The member's current process (its latest start). */
    MemberProcess& process(int member) { return *m_processes.at(static_cast<size_t>(member - 1)); }
    veltrano::test::RoomServiceProcess& service() { return *m_service; }
    std::chrono::steady_clock::time_point started() const { return m_started; }

private:
    const TempFolder& m_folder;
    int m_members;
    double m_seconds;
    uint32_t m_frames;
    MemberRoomSettings m_settings;
    std::string m_password_file;
    int m_restarts = 0;
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    std::unique_ptr<RendezvousProgram> m_rendezvous;
    std::unique_ptr<veltrano::test::RoomServiceProcess> m_service;
    std::vector<std::unique_ptr<MemberProcess>> m_processes;
    std::chrono::steady_clock::time_point m_started;
};

}  // namespace veltrano_test
