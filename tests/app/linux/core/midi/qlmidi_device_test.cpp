/*
 * Drives the MIDI input and output devices without a backend, over the ALSA sequencer and against
 * a JACK server started for each test. In the JACK tests a peer client sends to the input device,
 * whose reader thread passes events to a callback that stores them in Received; the other way, the
 * output device queues events and a sender thread moves them through a ring to the peer. Since
 * both ways run on other threads, the tests wait for counts or for a marker event before they
 * compare. Tests whose sequencer node or JACK server is not available skip themselves.
 */
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>

#include <JackMidiTestClient.h>
#include <JackServer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using VELTRANO::TestJack::JackMidiTestClient;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::MidiBytes;
using VELTRANO::TestJack::MidiDump;
using VELTRANO::TestJack::shmHolds;
using VELTRANO::TestJack::threadsNamed;
using VELTRANO::TestLoopback::waitUntil;

// Limit for each wait on a reader, sender or server; it is reached only when something does not
// happen.
constexpr auto kDeadline = std::chrono::seconds(10);
// Must not turn up in /dev/shm. A named semaphore is visible to other processes, so devices using
// one name would share it, while each output here has its own queue.
constexpr const char* kOldSemaphoreName = "VELTRANOMIDISem2020";

// Builds a three-byte message whose first byte joins the status 0xB0 with the channel: channel 1
// gives 0xB1. The channel is not masked, so it must stay within 0 to 15 or it would change the
// status bits.
QLMIDI_EVENT controlChange(uint8_t channel, uint8_t controller, uint8_t value) {
    QLMIDI_EVENT event;
    event.kind = 0;
    event.data[0] = static_cast<uint8_t>(0xB0 | channel);
    event.data[1] = controller;
    event.data[2] = value;
    event.length = 3;
    return event;
}

/** Records what the input device's callback receives, on the reader thread. */
struct Received {
    // Guards `events`, which the reader thread appends to while the test thread reads.
    std::mutex mutex;
    std::vector<MidiBytes> events;

    // Static, because the device takes a plain function and a user pointer. That pointer must be a
    // Received that outlives its use by the device; the tests declare it before the device, so it
    // is destroyed after it.
    static void callback(void* user, const QLMIDI_EVENT& event) {
        auto* self = static_cast<Received*>(user);
        EXPECT_EQ(event.kind, 0u);
        EXPECT_TRUE(event.long_data.empty());
        const std::lock_guard<std::mutex> lock(self->mutex);
        // Copies the bytes, so nothing refers to the event once the callback returns.
        self->events.emplace_back(event.data, event.data + event.length);
    }
    // Returns a copy, so the caller can compare without holding the lock against the reader
    // thread.
    std::vector<MidiBytes> snapshot() {
        const std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    size_t size() {
        const std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

// Keeps the list's order, so that tests can also check that the dummy "--" comes last.
std::vector<std::string> names(const std::vector<QLMIDIEndPoint>& list) {
    std::vector<std::string> found;
    for (const auto& endpoint : list) {
        found.push_back(endpoint.name);
    }
    return found;
}

TEST(QLMIDIDeviceWithoutBackend, TheListIsOnlyTheDummyWhichOpensAndSendsNothing) {
    QLMIDIINDevice input(PLATFORM_MIDI_BACKEND_NONE);
    QLMIDIOUTDevice output(PLATFORM_MIDI_BACKEND_NONE);
    // The casts give both elements one type, which the braced list needs; the same checks then run
    // on input and output through their common base.
    for (QLMIDIPortWithEPList* port :
         {static_cast<QLMIDIPortWithEPList*>(&input), static_cast<QLMIDIPortWithEPList*>(&output)}) {
        const std::vector<QLMIDIEndPoint> list = port->EndPointList();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, "--");
        EXPECT_TRUE(list[0].keys.empty());
        EXPECT_TRUE(QLMIDIPortWithEPList::IsDummyEndpoint(list[0]));
        // A real endpoint cannot be named: position 0 is past the (empty) list.
        EXPECT_FALSE(port->Open(QLMIDIEndPoint{"some:port", {{kIdStr, "0"}}}));
        EXPECT_TRUE(port->Open(list[0]));
        EXPECT_FALSE(port->Open(list[0]));  // a second open fails
        port->Close();
        EXPECT_TRUE(port->Open(list[0]));  // and from closed it opens again
    }
    // The loop left the output open on the dummy, so it is the dummy and not a closed device that
    // refuses the event.
    EXPECT_FALSE(output.OutputEvent(controlChange(0, 7, 1)));
    // The dummy is recognized by its exact name; one trailing space makes it another endpoint.
    EXPECT_FALSE(QLMIDIPortWithEPList::IsDummyEndpoint(QLMIDIEndPoint{"-- ", {}}));
}

// Asks for reading and writing, so a node that this user may not open counts as absent.
bool hasSeq() {
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

TEST(QLMIDIDeviceSeqAbsent, ASequencerDeviceWithoutTheNodeOffersOnlyTheDummy) {
    if (hasSeq()) {
        GTEST_SKIP() << "this machine has /dev/snd/seq";
    }
    QLMIDIINDevice input(PLATFORM_MIDI_BACKEND_SEQ);
    QLMIDIOUTDevice output(PLATFORM_MIDI_BACKEND_SEQ);
    EXPECT_EQ(names(input.EndPointList()), std::vector<std::string>{"--"});
    EXPECT_EQ(names(output.EndPointList()), std::vector<std::string>{"--"});
    // The name looks real, but with an empty list id 0 is already out of range.
    EXPECT_FALSE(input.Open(QLMIDIEndPoint{"Midi Through:Midi Through Port-0", {{kIdStr, "0"}}}));
    ASSERT_TRUE(output.Open(output.DummyEndpoint()));
    EXPECT_FALSE(output.OutputEvent(controlChange(0, 7, 1)));
}

// The sequencer backend is built, but neither this machine nor CI has /dev/snd/seq.
TEST(QLMIDIDeviceSeq, TheSequencerIsChosenWithoutJackAndItsOwnClientsAreNotListed) {
    if (!hasSeq()) {
        GTEST_SKIP() << "no /dev/snd/seq here: the ALSA sequencer backend cannot be tested";
    }
    // Made without naming a backend, so the device chooses one itself.
    QLMIDIOUTDevice output;
    if (output.Backend() == PLATFORM_MIDI_BACKEND_JACK) {
        GTEST_SKIP() << "a JACK server answers, and JACK comes first";
    }
    EXPECT_EQ(output.Backend(), PLATFORM_MIDI_BACKEND_SEQ);
    const std::vector<QLMIDIEndPoint> list = output.EndPointList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().name, "--");
    // The dummy is last, so front() is a real destination only when the list has more than one
    // entry.
    if (list.size() == 1) {
        GTEST_SKIP() << "the sequencer has no destination to open";
    }
    ASSERT_TRUE(output.Open(list.front()));
    // Listed while the output is open, so this program's own sequencer client exists and would
    // show up if it were not left out. rfind with position 0 matches only at the start of the
    // name.
    QLMIDIINDevice input;
    for (const QLMIDIEndPoint& endpoint : input.EndPointList()) {
        EXPECT_EQ(endpoint.name.rfind("VELTRANO MIDI", 0), std::string::npos) << endpoint.name;
    }
    EXPECT_TRUE(output.OutputEvent(controlChange(0, 7, 1)));
    output.Close();
}

// There is no TearDown: the members clean up themselves, and the peer, declared after the server,
// is destroyed while the server still runs. A skip or failed ASSERT in SetUp keeps the test body
// from running.
class QLMIDIDeviceJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed";
        }
        std::string error;
        ASSERT_TRUE(m_server.start(48000, 128, &error, JackServer::Scheduling::synchronous)) << error;
        // The client name becomes the first part of its port names, "vtmidipeer:out" and
        // "vtmidipeer:in", which the tests look up.
        ASSERT_TRUE(m_peer.open("vtmidipeer"));
    }

    QLMIDIEndPoint endpointNamed(QLMIDIPortWithEPList& port, const std::string& name) {
        for (const QLMIDIEndPoint& endpoint : port.EndPointList()) {
            if (endpoint.name == name) {
                return endpoint;
            }
        }
        // Marks the test as failed but lets it go on with an empty endpoint, which has neither
        // name nor id.
        ADD_FAILURE() << "no endpoint " << name;
        return {};
    }

    /** Sends a marker after `events` and waits until the callback saw the marker. */
    std::vector<MidiBytes> receiveUpToMarker(Received& received, const std::vector<MidiBytes>& events) {
        for (const MidiBytes& event : events) {
            EXPECT_TRUE(m_peer.send(event));
        }
        // A dropped event leaves no trace to wait for. Events arrive in order, so once the marker
        // is there the earlier ones have been delivered or dropped. Test events must therefore
        // never equal the marker.
        const MidiBytes marker{0xBF, 127, 127};
        EXPECT_TRUE(m_peer.send(marker));
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto got = received.snapshot();
                return !got.empty() && got.back() == marker;
            },
            kDeadline));
        // The result holds all that `received` has collected so far, not just this call's events,
        // with the marker taken off the end.
        std::vector<MidiBytes> got = received.snapshot();
        if (!got.empty()) {
            got.pop_back();
        }
        return got;
    }

    JackServer m_server;
    JackMidiTestClient m_peer;
};

TEST_F(QLMIDIDeviceJack, ABackendIsChosenWhenTheDeviceIsMade) {
    QLMIDIINDevice input;
    QLMIDIOUTDevice output;
    EXPECT_EQ(input.Backend(), PLATFORM_MIDI_BACKEND_JACK);
    EXPECT_EQ(output.Backend(), PLATFORM_MIDI_BACKEND_JACK);
    const std::vector<QLMIDIEndPoint> sources = input.EndPointList();
    const std::vector<QLMIDIEndPoint> destinations = output.EndPointList();
    EXPECT_EQ(names(sources), (std::vector<std::string>{"vtmidipeer:out", "--"}));
    EXPECT_EQ(names(destinations), (std::vector<std::string>{"vtmidipeer:in", "--"}));
    // The id is the position in the list, written as text; the dummy has no keys.
    EXPECT_EQ(sources[0].keys.at(kIdStr), "0");
    EXPECT_TRUE(sources[1].keys.empty());
}

TEST_F(QLMIDIDeviceJack, WithoutOtherMidiPortsTheListIsOnlyTheDummy) {
    m_peer.close();
    QLMIDIOUTDevice output;
    EXPECT_EQ(names(output.EndPointList()), std::vector<std::string>{"--"});
    ASSERT_TRUE(output.Open(output.DummyEndpoint()));
    EXPECT_FALSE(output.OutputEvent(controlChange(0, 7, 1)));
}

TEST_F(QLMIDIDeviceJack, AMissingOrNonNumericIdOpensPositionZero) {
    // An id that is missing or no complete number counts as 0. The peer's input is the only
    // destination, so position 0 is the peer, and the name "whatever" shows that opening goes by
    // the id and not by the name.
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
    };
    const Case cases[] = {{"no id", {}},
                          {"empty", {{kIdStr, ""}}},
                          {"letters", {{kIdStr, "abc"}}},
                          {"trailing text", {{kIdStr, "0x"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLMIDIOUTDevice output;
        ASSERT_TRUE(output.Open(QLMIDIEndPoint{"whatever", c.keys}));
        // The peer keeps its events across the cases, so each round waits for growth over its own
        // starting count.
        const size_t before = m_peer.receivedCount();
        ASSERT_TRUE(output.OutputEvent(controlChange(1, 7, 42)));
        ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() > before; }, kDeadline));
        EXPECT_EQ(m_peer.received().back(), (MidiBytes{0xB1, 7, 42}));
        output.Close();
    }
}

TEST_F(QLMIDIDeviceJack, AnIdAtOrPastTheCountOrNegativeFails) {
    // One endpoint is listed, so "1" is the first position past the end. The last text exceeds the
    // 64-bit range and must fail as well, not wrap to a valid position. Numbers out of range are
    // refused, unlike texts that are no numbers.
    for (const char* id : {"1", "7", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(id);
        QLMIDIINDevice input;
        QLMIDIOUTDevice output;
        EXPECT_FALSE(input.Open(QLMIDIEndPoint{"vtmidipeer:out", {{kIdStr, id}}}));
        EXPECT_FALSE(output.Open(QLMIDIEndPoint{"vtmidipeer:in", {{kIdStr, id}}}));
        EXPECT_FALSE(input.IsOpen());
        EXPECT_FALSE(output.IsOpen());
    }
    // A failed open must not leave a port behind at the server.
    EXPECT_FALSE(VELTRANO::TestJack::portExists("VELTRANO MIDI Input Client:VELTRANO MIDI Input Port"));
    EXPECT_FALSE(VELTRANO::TestJack::portExists("VELTRANO MIDI Output Client:VELTRANO MIDI Output Port"));
}

TEST_F(QLMIDIDeviceJack, ASecondOpenFailsWhateverTheEndpoint) {
    QLMIDIINDevice input;
    const QLMIDIEndPoint real = endpointNamed(input, "vtmidipeer:out");
    const QLMIDIEndPoint dummy = input.DummyEndpoint();
    struct Case {
        const char* what;
        QLMIDIEndPoint first;
        QLMIDIEndPoint second;
    };
    // The same device goes through all three cases, so each also depends on Close having made it
    // ready to open again.
    const Case cases[] = {
        {"real, real", real, real}, {"real, dummy", real, dummy}, {"dummy, real", dummy, real}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(input.Open(c.first));
        EXPECT_FALSE(input.Open(c.second));
        EXPECT_FALSE(input.Open(c.second, false));
        // The refused second open leaves the first one in place.
        EXPECT_TRUE(input.IsOpen());
        input.Close();
        EXPECT_FALSE(input.IsOpen());
    }
}

TEST_F(QLMIDIDeviceJack, OnlyShortMessagesReachTheCallbackAndRealTimeBytesAreSkipped) {
    struct Case {
        const char* what;
        bool skip_realtime;
        std::vector<MidiBytes> sent;
        std::vector<MidiBytes> expected;
    };
    // An event is taken only as a single short message: six bytes holding two messages and a
    // message with one byte appended are dropped whole, not split. The real-time bytes 0xF8 and
    // 0xFE pass only when skipping is off. Two-byte messages keep their length and are not padded
    // to three.
    const std::vector<Case> cases = {
        {"control change", true, {{0xB0, 7, 100}}, {{0xB0, 7, 100}}},
        {"two messages in one event", true, {{0xB0, 7, 1, 0xB0, 10, 2}}, {}},
        {"four bytes", true, {{0xB0, 7, 1, 0xF8}}, {}},
        {"timing clock, skipping", true, {{0xF8}, {0xFE}}, {}},
        {"timing clock, not skipping", false, {{0xF8}, {0xFE}}, {{0xF8}, {0xFE}}},
        {"program change and channel pressure", true, {{0xC3, 5}, {0xD0, 1}}, {{0xC3, 5}, {0xD0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Received received;
        QLMIDIINDevice input;
        // Set before Open, so that no event can arrive without a receiver.
        input.SetCallbackFunc(&received, Received::callback);
        const QLMIDIEndPoint source = endpointNamed(input, "vtmidipeer:out");
        // The skipping cases leave the second argument out, which also checks that skipping is the
        // default.
        ASSERT_TRUE(c.skip_realtime ? input.Open(source) : input.Open(source, false));
        EXPECT_EQ(receiveUpToMarker(received, c.sent), c.expected);
        input.Close();
    }
}

TEST_F(QLMIDIDeviceJack, ANewCallbackTakesOverWhileOpenAndNullIsIgnored) {
    Received first;
    Received second;
    QLMIDIINDevice input;
    input.SetCallbackFunc(&first, Received::callback);
    ASSERT_TRUE(input.Open(endpointNamed(input, "vtmidipeer:out")));
    EXPECT_EQ(receiveUpToMarker(first, {{0xB0, 7, 1}}), (std::vector<MidiBytes>{{0xB0, 7, 1}}));
    input.SetCallbackFunc(&second, nullptr);  // ignored
    // The callback changes without closing the device, so the reader thread has to pick up the new
    // function and user together.
    input.SetCallbackFunc(&second, Received::callback);
    EXPECT_EQ(receiveUpToMarker(second, {{0xB0, 7, 2}}), (std::vector<MidiBytes>{{0xB0, 7, 2}}));
    EXPECT_EQ(first.size(), 2u);  // its message and its marker, nothing after the change
}

TEST_F(QLMIDIDeviceJack, OnlyTheCurrentUserCanReleaseTheCallback) {
    Received first;
    Received other;
    QLMIDIINDevice input;
    input.SetCallbackFunc(&first, Received::callback);
    ASSERT_TRUE(input.Open(endpointNamed(input, "vtmidipeer:out")));
    input.ReleaseCallbackUser(&other);  // not the current user: nothing changes
    EXPECT_EQ(receiveUpToMarker(first, {{0xB0, 7, 1}}), (std::vector<MidiBytes>{{0xB0, 7, 1}}));
    input.ReleaseCallbackUser(&first);
    // Its one message and the marker; the count must still be the same at the end.
    const size_t kept = first.size();
    // Released: the next messages go nowhere until a new callback is set.
    ASSERT_TRUE(m_peer.send({0xB0, 7, 2}));
    input.SetCallbackFunc(&other, Received::callback);
    // The message sent just before may be read before or after the new callback is set, so it may
    // or may not be in this list. Only the last entry is certain.
    const std::vector<MidiBytes> later = receiveUpToMarker(other, {{0xB0, 7, 3}});
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back(), (MidiBytes{0xB0, 7, 3}));
    EXPECT_EQ(first.size(), kept);
}

// A connection takes effect at the start of a server cycle; an open returns only once it has, so the
// first message either way is never lost to it.
TEST_F(QLMIDIDeviceJack, WhatIsSentRightAfterOpenArrives) {
    // Where an open falls within a server cycle differs from round to round, so one success would
    // prove little.
    for (uint8_t round = 0; round < 10; ++round) {
        SCOPED_TRACE(static_cast<int>(round));
        Received received;
        QLMIDIINDevice input;
        input.SetCallbackFunc(&received, Received::callback);
        ASSERT_TRUE(input.Open(endpointNamed(input, "vtmidipeer:out")));
        ASSERT_TRUE(m_peer.send({0xB0, 7, round}));
        ASSERT_TRUE(waitUntil([&] { return received.size() >= 1; }, kDeadline));
        EXPECT_EQ(received.snapshot().front(), (MidiBytes{0xB0, 7, round}));
        input.Close();

        QLMIDIOUTDevice output;
        ASSERT_TRUE(output.Open(endpointNamed(output, "vtmidipeer:in")));
        // The peer keeps the events of earlier rounds; this count is also the index of the first
        // new one.
        const size_t before = m_peer.receivedCount();
        ASSERT_TRUE(output.OutputEvent(controlChange(1, 7, round)));
        ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() > before; }, kDeadline));
        EXPECT_EQ(m_peer.received()[before], (MidiBytes{0xB1, 7, round}));
        output.Close();
    }
}

TEST_F(QLMIDIDeviceJack, ClosingTheInputEndsItsReaderThread) {
    Received received;
    // Counted beforehand and compared as a difference, so threads that already exist do not
    // matter.
    const size_t readers = threadsNamed("vt-midi-read");
    QLMIDIINDevice input;
    input.SetCallbackFunc(&received, Received::callback);
    ASSERT_TRUE(input.Open(endpointNamed(input, "vtmidipeer:out")));
    EXPECT_EQ(threadsNamed("vt-midi-read"), readers + 1);
    input.Close();
    // The thread has ended; the kernel may show it a moment longer.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed("vt-midi-read") == readers; }, kDeadline));
    // Close also removes the port from the server.
    EXPECT_FALSE(VELTRANO::TestJack::portExists("VELTRANO MIDI Input Client:VELTRANO MIDI Input Port"));
    // It opens again after a close.
    ASSERT_TRUE(input.Open(endpointNamed(input, "vtmidipeer:out")));
    // Shows that the new reader thread still uses the callback set before the close.
    EXPECT_EQ(receiveUpToMarker(received, {{0xB2, 10, 64}}), (std::vector<MidiBytes>{{0xB2, 10, 64}}));
}

TEST_F(QLMIDIDeviceJack, OutputReachesJackMidiDumpAndTheTestClientInOrder) {
    MidiDump dump;
    ASSERT_TRUE(dump.start());
    QLMIDIOUTDevice to_dump;
    QLMIDIOUTDevice to_peer;
    // Two outputs open at once in one process, each with its own destination; what goes to the
    // dump must not show up at the peer, as the exact count below confirms.
    ASSERT_TRUE(to_dump.Open(endpointNamed(to_dump, MidiDump::kPort)));
    ASSERT_TRUE(to_peer.Open(endpointNamed(to_peer, "vtmidipeer:in")));
    ASSERT_TRUE(to_dump.OutputEvent(controlChange(0, 7, 0x3F)));
    // Sent without waiting in between, so the order has to be kept by the device's queue and not
    // by the pace of the test.
    for (uint8_t value = 0; value < 100; ++value) {
        ASSERT_TRUE(to_peer.OutputEvent(controlChange(2, 7, value)));
    }
    EXPECT_TRUE(dump.waitFor("b0 07 3f", kDeadline));
    ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() >= 100; }, kDeadline));
    const std::vector<MidiBytes> got = m_peer.received();
    ASSERT_EQ(got.size(), 100u);
    for (uint8_t value = 0; value < 100; ++value) {
        EXPECT_EQ(got[value], (MidiBytes{0xB2, 7, value}));
    }
    to_dump.Close();
    to_peer.Close();
    dump.stop();
}

TEST_F(QLMIDIDeviceJack, RefusedEventsAreNotQueued) {
    QLMIDIOUTDevice output;
    ASSERT_TRUE(output.Open(endpointNamed(output, "vtmidipeer:in")));
    QLMIDI_EVENT empty = controlChange(0, 7, 1);
    // Together with the three-byte events accepted elsewhere this marks the limits: a length of 0
    // or 4 is refused at the call itself.
    empty.length = 0;
    QLMIDI_EVENT too_long = controlChange(0, 7, 1);
    too_long.length = 4;
    EXPECT_FALSE(output.OutputEvent(empty));
    EXPECT_FALSE(output.OutputEvent(too_long));
    // Another kind is queued, but the sender drops it.
    QLMIDI_EVENT other = controlChange(0, 7, 2);
    other.kind = 1;
    // A true result means only that the event was queued, not that it will be sent.
    EXPECT_TRUE(output.OutputEvent(other));
    EXPECT_TRUE(output.OutputEvent(controlChange(0, 7, 3)));
    // The last event doubles as a marker: it was queued after the dropped one, so its arrival
    // shows that the sender has passed that one too. The whole list is then compared.
    ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() >= 1; }, kDeadline));
    EXPECT_EQ(m_peer.received(), (std::vector<MidiBytes>{{0xB0, 7, 3}}));
    output.Close();
    EXPECT_FALSE(output.OutputEvent(controlChange(0, 7, 4)));
}

TEST_F(QLMIDIDeviceJack, TwoOutputsEachHaveTheirOwnQueueAndNothingIsNamedInShm) {
    ASSERT_FALSE(shmHolds(kOldSemaphoreName));
    // A named semaphore made and removed at once would leave nothing to find later: the watch sees
    // every name made in /dev/shm meanwhile. A probe of our own shows that it does.
    VELTRANO::TestJack::ShmWatch watch;
    // Started before the outputs are made, so names created during their opening are seen.
    ASSERT_TRUE(watch.start());
    const std::string probe = "/vt-midi-shm-probe-" + std::to_string(getpid());
    // O_EXCL makes the call fail if the name exists, and the process id in it keeps parallel runs
    // apart.
    sem_t* probe_semaphore = sem_open(probe.c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(probe_semaphore, SEM_FAILED);
    sem_close(probe_semaphore);
    sem_unlink(probe.c_str());
    const size_t senders = threadsNamed("vt-midi-send");
    QLMIDIOUTDevice first;
    ASSERT_TRUE(first.Open(endpointNamed(first, "vtmidipeer:in")));
    QLMIDIOUTDevice second;
    ASSERT_TRUE(second.Open(endpointNamed(second, "vtmidipeer:in")));
    // Each output has a sender thread of its own.
    EXPECT_EQ(threadsNamed("vt-midi-send"), senders + 2);
    EXPECT_FALSE(shmHolds(kOldSemaphoreName));
    // The two outputs send in turn on channels 4 and 5, so the first byte, 0xB4 or 0xB5, tells
    // later which one an event came from.
    for (uint8_t value = 0; value < 50; ++value) {
        ASSERT_TRUE(first.OutputEvent(controlChange(4, 7, value)));
        ASSERT_TRUE(second.OutputEvent(controlChange(5, 7, value)));
    }
    ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() >= 100; }, kDeadline));
    std::vector<MidiBytes> from_first;
    std::vector<MidiBytes> from_second;
    for (const MidiBytes& event : m_peer.received()) {
        (event[0] == 0xB4 ? from_first : from_second).push_back(event);
    }
    ASSERT_EQ(from_first.size(), 50u);
    ASSERT_EQ(from_second.size(), 50u);
    // Order is checked within each output only; how the two streams mix at the peer is not fixed.
    for (uint8_t value = 0; value < 50; ++value) {
        EXPECT_EQ(from_first[value][2], value);
        EXPECT_EQ(from_second[value][2], value);
    }
    first.Close();
    // The second is untouched by the first one's end.
    ASSERT_TRUE(second.OutputEvent(controlChange(5, 7, 99)));
    ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() >= 101; }, kDeadline));
    second.Close();
    EXPECT_TRUE(waitUntil([&] { return threadsNamed("vt-midi-send") == senders; }, kDeadline));
    EXPECT_FALSE(shmHolds(kOldSemaphoreName));
    const std::vector<std::string> created = watch.created();
    // On Linux the semaphore "/name" appears in /dev/shm as "sem.name", hence the prefix and the
    // cut leading slash.
    EXPECT_NE(std::find(created.begin(), created.end(), "sem." + probe.substr(1)), created.end());
    for (const std::string& name : created) {
        EXPECT_EQ(name.find(kOldSemaphoreName), std::string::npos) << name;
    }
}

TEST_F(QLMIDIDeviceJack, ClosingWithEventsQueuedDropsThemAfterTheSenderEnded) {
    const int jackd = VELTRANO::TestJack::jackdPid(m_server.name());
    // Needed before any kill: a process id of 0 or below would signal a whole group of processes
    // instead of the server.
    ASSERT_GT(jackd, 0);
    const size_t senders = threadsNamed("vt-midi-send");
    QLMIDIOUTDevice output;
    ASSERT_TRUE(output.Open(endpointNamed(output, "vtmidipeer:in")));
    // With the server held no cycle runs: the ring fills and the rest stays queued.
    ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
    // Whatever fails below, the server runs again at the end.
    const std::unique_ptr<int, void (*)(int*)> resume(new int(jackd), [](int* pid) {
        ::kill(*pid, SIGCONT);
        // The number is on the heap only because unique_ptr needs a pointer to hold; the work of
        // this deleter is the signal.
        delete pid;
    });
    // SIGSTOP takes effect some time after kill returns, and until then a cycle could still empty
    // the ring.
    ASSERT_TRUE(waitUntil([&] { return VELTRANO::TestJack::isStopped(jackd); }, kDeadline));
    // Four times what the ring holds, so with no cycle running at least three quarters stay in the
    // device's queue.
    constexpr size_t kQueued = 4 * PLATFORM_MIDI_RING_MESSAGES;
    for (size_t i = 0; i < kQueued; ++i) {
        // Accepted even with the ring full, because the queue in front of it takes the rest. The
        // remainder keeps the value within the seven bits of a MIDI data byte: event 130 carries
        // 2.
        ASSERT_TRUE(output.OutputEvent(controlChange(6, 7, static_cast<uint8_t>(i % 128))));
    }
    // On its own thread, because calling Close here would block before the SIGCONT below that lets
    // it finish.
    std::thread closer([&] { output.Close(); });  // its last step needs the server again
    // Kept in a variable and asserted only after the join: an ASSERT that returned here would
    // destroy a running std::thread, which ends the whole program.
    const bool sender_ended = waitUntil([&] { return threadsNamed("vt-midi-send") == senders; }, kDeadline);
    ::kill(jackd, SIGCONT);
    closer.join();
    ASSERT_TRUE(sender_ended);
    EXPECT_FALSE(output.IsOpen());
    // Nothing arrives after the close; what came is an in-order prefix of the ring's share.
    const std::vector<MidiBytes> got = m_peer.received();
    // None at all is allowed too; the ring's capacity is only the upper limit, as the queued rest
    // must not be sent during the close.
    EXPECT_LE(got.size(), static_cast<size_t>(PLATFORM_MIDI_RING_MESSAGES));
    for (size_t i = 0; i < got.size(); ++i) {
        // The i-th arrival has to be the i-th event sent, so a gap or a swap fails here.
        ASSERT_EQ(got[i], (MidiBytes{0xB6, 7, static_cast<uint8_t>(i % 128)}));
    }
}

}  // namespace
