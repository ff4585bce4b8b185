#pragma once

// Fixtures of the DTLS tests: certificates made by openssl, a capture of the internal log, an in-memory
// datagram link with loss and reordering, a UDP session IO on 127.0.0.1 and a child process runner.

#include <IVTSessionIO.h>
#include <IVTDtlsSrtpNotification.h>
#include <VTCertificate.h>

#include <InternalLogWatch.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dtls_test {

using veltrano_test::LogCapture;

/** A temporary folder removed on destruction. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/** Runs a command line through /bin/sh and returns its exit status. */
int runShell(const std::string& command);

/** A self-signed RSA 2048 certificate made by openssl (fast, and independent of our creator). */
struct OpensslCert {
    VELTRANO::Cert::VTCertificate cert;
    std::filesystem::path certPem;
    std::filesystem::path keyPem;
};
OpensslCert makeOpensslCert(const std::filesystem::path& dir, const std::string& name);

/** Waits for pred with a deadline, checking every 10 ms. */
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit);

/** Decides per datagram of one direction (0-based index) what the link does with it. */
enum class LinkAction { kPass, kDrop, kDelayOne };
using LinkSchedule = std::function<LinkAction(size_t index, const std::vector<uint8_t>& datagram)>;

/**
 * Two datagram paths joined in memory. Each direction has its own delivery thread, as each member
 * has its own receiving thread.
 */
class InMemoryLink {
public:
    class End;
    explicit InMemoryLink(LinkSchedule aToB = {}, LinkSchedule bToA = {});
    ~InMemoryLink();
    InMemoryLink(const InMemoryLink&) = delete;
    InMemoryLink& operator=(const InMemoryLink&) = delete;
    std::shared_ptr<VELTRANO::IVTSessionIO> a() const;
    std::shared_ptr<VELTRANO::IVTSessionIO> b() const;
    /** Stops the delivery threads (before the endpoints go). */
    void stop();

    struct Direction;

private:
    std::shared_ptr<End> m_a;
    std::shared_ptr<End> m_b;
    std::unique_ptr<Direction> m_aToB;
    std::unique_ptr<Direction> m_bToA;
};

/** Records what is sent; delivers nothing. */
class RecordingIO final : public VELTRANO::IVTSessionIO {
public:
    uint32_t sendData(const std::vector<uint8_t>& data) override;
    bool setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv> receiver) override;
    std::vector<std::vector<uint8_t>> sent();
    std::shared_ptr<VELTRANO::IVTSessionRecv> receiver();

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_sent;
    std::weak_ptr<VELTRANO::IVTSessionRecv> m_receiver;
};

/** A session IO on a UDP socket bound to 127.0.0.1:0; the peer is set or learned from the first datagram. */
class UdpSessionIO final : public VELTRANO::IVTSessionIO {
public:
    UdpSessionIO();
    ~UdpSessionIO() override;
    uint16_t port() const { return m_port; }
    void setPeerPort(uint16_t port);
    uint32_t sendData(const std::vector<uint8_t>& data) override;
    bool setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv> receiver) override;
    void stop();

private:
    void receiveLoop();
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<uint16_t> m_peerPort{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::weak_ptr<VELTRANO::IVTSessionRecv> m_receiver;
    std::thread m_thread;
};

/** Collects onFinishInitiation calls. */
class RecordingNotification final : public VELTRANO::DTLS::IVTDtlsSrtpNotification {
public:
    explicit RecordingNotification(bool dropCalls = false) : m_dropCalls(dropCalls) {}
    void onFinishInitiation(bool succeeded, VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param) override;
    /** Waits for the first call; false on timeout. */
    bool wait(std::chrono::milliseconds limit);
    size_t calls();
    bool succeeded();
    VELTRANO::DTLS::VTDtlsSrtpNotificationParam param();

private:
    bool m_dropCalls;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_calls = 0;
    bool m_succeeded = false;
    VELTRANO::DTLS::VTDtlsSrtpNotificationParam m_param;
};

/** A child process with its stdout and stderr on one pipe and its stdin on another. Killed by pid. */
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    /** Reads output until the line holding needle is complete or the deadline passes; returns all output. */
    std::string readUntil(const std::string& needle, std::chrono::milliseconds limit);
    std::string output() const { return m_output; }
    bool running() const { return m_pid > 0; }

private:
    int m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_output;
};

/** The hex text after "Keying material: " in openssl's output, upper case; empty when absent. */
std::string opensslKeyingMaterial(const std::string& output);

}  // namespace dtls_test
