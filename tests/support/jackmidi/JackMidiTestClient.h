#pragma once

// A JACK MIDI client for tests, on the server that JackServer started: one MIDI output port "out" that
// sends whatever bytes a test queues (one JACK event each, at the start of the next cycle, so a test can
// also send an event of several messages) and one MIDI input port "in" that records every event. Also
// `jack_midi_dump` as a child process, a receiver that is none of ours.

#include <ChildProcess.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace VELTRANO::TestJack {

using MidiBytes = std::vector<uint8_t>;

class JackMidiTestClient final {
public:
    JackMidiTestClient() = default;
    ~JackMidiTestClient();
    JackMidiTestClient(const JackMidiTestClient&) = delete;
    JackMidiTestClient& operator=(const JackMidiTestClient&) = delete;
    JackMidiTestClient(JackMidiTestClient&&) = delete;
    JackMidiTestClient& operator=(JackMidiTestClient&&) = delete;

    /** Opens and activates the client with its two ports; false when the server refuses. */
    bool open(const std::string& name);
    void close();
    /** Full port names ("name:out", "name:in"). */
    std::string outPort() const;
    std::string inPort() const;

    /** Queues one event of 1 to 32 bytes. False when the queue is full. Test thread only. */
    bool send(const MidiBytes& bytes);
    /** Whether every queued event has left. */
    bool sent() const;

    /** The events recorded on "in" so far, in order (at most kRecordCapacity). Any thread. */
    std::vector<MidiBytes> received() const;
    size_t receivedCount() const { return m_received_count.load(std::memory_order_acquire); }

    static constexpr size_t kRecordCapacity = 1u << 16;

private:
    struct Record {
        uint32_t length;
        uint8_t bytes[32];
    };
    static int onProcess(uint32_t frames, void* arg);

    jack_client_t* m_client = nullptr;
    jack_port_t* m_out = nullptr;
    jack_port_t* m_in = nullptr;
    static constexpr size_t kSendCapacity = 4096;
    std::array<Record, kSendCapacity> m_send{};
    std::atomic<size_t> m_send_head{0};
    std::atomic<size_t> m_send_tail{0};
    std::vector<Record> m_received = std::vector<Record>(kRecordCapacity);
    std::atomic<size_t> m_received_count{0};
};

/** Connects two ports by full name through a short-lived client; true when connected. */
bool connectPorts(const std::string& source, const std::string& destination);
/** Whether a port of that full name exists. */
bool portExists(const std::string& port);

/** The pid of the `jackd -n <server>` process, or -1. */
int jackdPid(const std::string& server);
/** Whether process `pid` is stopped, every thread of it: its main thread stops before the others. */
bool isStopped(int pid);
/** How many threads of this process carry the name `name` (as pthread_setname_np set it). */
size_t threadsNamed(const std::string& name);
/** Whether a file in /dev/shm has `part` in its name. */
bool shmHolds(const std::string& part);

/** Sees every file made in /dev/shm while it watches, also one removed again at once (inotify). */
class ShmWatch final {
public:
    ShmWatch() = default;
    ~ShmWatch();
    ShmWatch(const ShmWatch&) = delete;
    ShmWatch& operator=(const ShmWatch&) = delete;
    ShmWatch(ShmWatch&&) = delete;
    ShmWatch& operator=(ShmWatch&&) = delete;

    /** False when /dev/shm cannot be watched. */
    bool start();
    /** The names made since `start`, in order. */
    std::vector<std::string> created();

private:
    int m_fd = -1;
    std::vector<std::string> m_created;
};

/** `jack_midi_dump` (line-buffered through stdbuf); its port is "midi-monitor:input". */
class MidiDump final {
public:
    /** Starts it and waits (up to 20 s) for its port. */
    bool start();
    /** Reads its output until a line contains `bytes` (as "b0 07 3f"); false at the deadline. */
    bool waitFor(const std::string& bytes, std::chrono::milliseconds deadline);
    /** Every line it has printed so far that contains `bytes`. */
    size_t count(const std::string& bytes) const;
    /** Reads whatever it prints within `period` (to let late lines arrive before `count`). */
    void drain(std::chrono::milliseconds period);
    void stop();
    static constexpr const char* kPort = "midi-monitor:input";

private:
    TestBridge::ChildProcess m_process;
};

}  // namespace VELTRANO::TestJack
