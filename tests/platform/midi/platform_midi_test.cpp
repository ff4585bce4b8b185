/*
 * Tests the MIDI layer through its C-style functions, which list endpoints, open inputs and
 * outputs and send messages over JACK or the ALSA sequencer. The JACK tests start their own server
 * and a peer client: what the peer sends arrives in a Collector through the input's callback, and
 * what an output sends arrives at the peer. Results come from other threads, so the tests poll
 * with a deadline instead of expecting them at once. The remaining tests cover refused parameters
 * and the sequencer, and those that depend on jackd or on the presence or absence of the sequencer
 * device skip themselves when the machine does not fit.
 */
#include <platform_midi.h>

#include <JackMidiTestClient.h>
#include <JackServer.h>
#include <ThreadStats.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using VELTRANO::TestJack::JackMidiTestClient;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::MidiBytes;
using VELTRANO::TestLoopback::waitUntil;

// An upper limit for polling only: a wait ends as soon as its condition holds, so a generous value
// costs time only when a test fails.
constexpr auto kDeadline = std::chrono::seconds(10);

// Asks for read and write access, so a device that exists but is closed to this user counts as
// absent.
bool hasSeq() {
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// Keeps the order of the list, so comparing the result also compares order and number of the
// endpoints.
std::vector<std::string> names(const std::vector<PLATFORM_MIDI_ENDPOINT>& endpoints) {
    std::vector<std::string> found;
    for (const auto& endpoint : endpoints) {
        found.push_back(endpoint.name);
    }
    return found;
}

/** Collects what an input delivers, from its reader thread. */
struct Collector {
    // Guards messages, which the reader thread extends while the test thread looks at them.
    std::mutex mutex;
    std::vector<MidiBytes> messages;

    // Static so that it fits a plain function pointer; arg must be the Collector that was given as
    // prm.arg, and it has to live until the input is closed. The bytes are copied into a new
    // vector, so nothing here relies on the buffer after the call.
    static void onMessage(void* arg, const uint8_t* bytes, uint32_t length) {
        auto* self = static_cast<Collector*>(arg);
        const std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.emplace_back(bytes, bytes + length);
    }
    // Returns a copy made under the lock, which the test can compare while further messages come
    // in.
    std::vector<MidiBytes> snapshot() {
        const std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    size_t size() {
        const std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
};

TEST(PlatformMidiNames, EveryResultHasANameAndText) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {PLATFORM_MIDI_OK, "PLATFORM_MIDI_OK"},
        {PLATFORM_MIDI_ERR_BADPARAM, "PLATFORM_MIDI_ERR_BADPARAM"},
        {PLATFORM_MIDI_ERR_NOBACKEND, "PLATFORM_MIDI_ERR_NOBACKEND"},
        {PLATFORM_MIDI_ERR_NOSERVER, "PLATFORM_MIDI_ERR_NOSERVER"},
        {PLATFORM_MIDI_ERR_NOENDPOINT, "PLATFORM_MIDI_ERR_NOENDPOINT"},
        {PLATFORM_MIDI_ERR_FAIL, "PLATFORM_MIDI_ERR_FAIL"},
        {PLATFORM_MIDI_ERR_FULL, "PLATFORM_MIDI_ERR_FULL"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(platform_midi_ErrorName(c.code), c.name);
        // "unknown result" is the text for codes without an entry, so this catches a result that
        // was given a name but no text.
        EXPECT_STRNE(platform_midi_ErrorText(c.code), "unknown result") << c.name;
    }
    EXPECT_STREQ(platform_midi_ErrorName(0x12345678u), "unknown");
    EXPECT_STREQ(platform_midi_BackendName(PLATFORM_MIDI_BACKEND_JACK), "JACK");
    EXPECT_STREQ(platform_midi_BackendName(PLATFORM_MIDI_BACKEND_SEQ), "ALSA sequencer");
    EXPECT_STREQ(platform_midi_BackendName(PLATFORM_MIDI_BACKEND_NONE), "none");
}

TEST(PlatformMidiParams, BadParametersAreRefusedWithoutHoldingAnything) {
    // Starts with one entry so that a failed call that cleared or filled the list would be
    // noticed.
    std::vector<PLATFORM_MIDI_ENDPOINT> list{{"kept", "kept"}};
    EXPECT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_NONE, true, &list),
              PLATFORM_MIDI_ERR_BADPARAM);
    EXPECT_EQ(list.size(), 1u);  // untouched on failure
    EXPECT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_JACK, true, nullptr),
              PLATFORM_MIDI_ERR_BADPARAM);

    Collector collector;
    PLATFORM_MIDI_INPUT* input = nullptr;
    PLATFORM_MIDI_INPUT_PRM in = platform_midi_InputParamDefault();
    in.client_name = "c";
    in.port_name = "p";
    in.on_message = Collector::onMessage;
    EXPECT_EQ(platform_midi_OpenInput(in, &input), PLATFORM_MIDI_ERR_BADPARAM);  // backend none
    // With the backend now valid, the missing callback is the only thing left to refuse.
    in.backend = PLATFORM_MIDI_BACKEND_JACK;
    in.on_message = nullptr;
    EXPECT_EQ(platform_midi_OpenInput(in, &input), PLATFORM_MIDI_ERR_BADPARAM);
    // Neither refused call stored a handle, so a caller has nothing to close after a failure.
    EXPECT_EQ(input, nullptr);

    PLATFORM_MIDI_OUTPUT* output = nullptr;
    PLATFORM_MIDI_OUTPUT_PRM out = platform_midi_OutputParamDefault();
    out.backend = PLATFORM_MIDI_BACKEND_JACK;
    out.client_name = nullptr;
    out.port_name = "p";
    EXPECT_EQ(platform_midi_OpenOutput(out, &output), PLATFORM_MIDI_ERR_BADPARAM);
    EXPECT_EQ(output, nullptr);

    const uint8_t bytes[PLATFORM_MIDI_MAX_MESSAGE_BYTES + 1] = {0xB0, 7, 1};
    // The message is well-formed and short, which leaves the null handle as the reason for the
    // refusal.
    EXPECT_EQ(platform_midi_Send(nullptr, bytes, 3), PLATFORM_MIDI_ERR_BADPARAM);
    // Closing null has to be harmless, so that cleanup code may call it without a check.
    platform_midi_CloseInput(nullptr);
    platform_midi_CloseOutput(nullptr);
}

TEST(PlatformMidiChoice, NoServerAndNoSequencerChooseNone) {
    if (hasSeq()) {
        GTEST_SKIP() << "this machine has a sequencer, which would be chosen";
    }
    const char* before = std::getenv("JACK_DEFAULT_SERVER");
    // Copied because the setenv() below may invalidate the pointer that getenv() returned.
    const std::string kept = before == nullptr ? "" : before;
    // The process id makes the server name unique to this run, so no running JACK server is
    // expected to answer to it.
    setenv("JACK_DEFAULT_SERVER", ("vt-midi-nobody-" + std::to_string(getpid())).c_str(), 1);
    EXPECT_EQ(platform_midi_ChooseBackend(), PLATFORM_MIDI_BACKEND_NONE);
    // A variable that was not set is removed again instead of being left empty, since the two are
    // different states for whoever reads it next.
    if (before == nullptr) {
        unsetenv("JACK_DEFAULT_SERVER");
    } else {
        setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1);
    }
}

class PlatformMidiJack : public ::testing::Test {
protected:
    // A skip or a fatal failure in here keeps the test body from running, so the tests may rely on
    // a running server and an open peer. The server comes first because the peer connects to it.
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed";
        }
        std::string error;
        ASSERT_TRUE(m_server.start(48000, 128, &error, JackServer::Scheduling::synchronous)) << error;
        ASSERT_TRUE(m_peer.open("vtmidipeer"));
    }

    // Returns the whole endpoint, because opening needs more than the name. ASSERT macros cannot
    // be used in a function that returns a value, so a missing name is recorded as a failure and
    // an empty endpoint is returned.
    PLATFORM_MIDI_ENDPOINT find(bool sources, const std::string& name) {
        std::vector<PLATFORM_MIDI_ENDPOINT> list;
        EXPECT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_JACK, sources, &list), PLATFORM_MIDI_OK);
        for (const auto& endpoint : list) {
            if (endpoint.name == name) {
                return endpoint;
            }
        }
        ADD_FAILURE() << "no endpoint " << name;
        return {};
    }

    // Opens an input that listens to the peer's output port. The result may be null after a
    // failure, which the caller has to check, and the caller also closes it while the collector is
    // still alive.
    PLATFORM_MIDI_INPUT* openInput(Collector* collector) {
        PLATFORM_MIDI_INPUT_PRM prm = platform_midi_InputParamDefault();
        prm.backend = PLATFORM_MIDI_BACKEND_JACK;
        prm.client_name = "VELTRANO MIDI Input Client";
        prm.port_name = "VELTRANO MIDI Input Port";
        prm.source = find(true, m_peer.outPort());
        prm.on_message = Collector::onMessage;
        prm.arg = collector;
        PLATFORM_MIDI_INPUT* input = nullptr;
        EXPECT_EQ(platform_midi_OpenInput(prm, &input), PLATFORM_MIDI_OK);
        return input;
    }

    // The counterpart of openInput(): it sends to the peer's input port, so messages turn up in
    // m_peer.received(). The caller checks for null and closes it.
    PLATFORM_MIDI_OUTPUT* openOutput() {
        PLATFORM_MIDI_OUTPUT_PRM prm = platform_midi_OutputParamDefault();
        prm.backend = PLATFORM_MIDI_BACKEND_JACK;
        prm.client_name = "VELTRANO MIDI Output Client";
        prm.port_name = "VELTRANO MIDI Output Port";
        prm.destination = find(false, m_peer.inPort());
        PLATFORM_MIDI_OUTPUT* output = nullptr;
        EXPECT_EQ(platform_midi_OpenOutput(prm, &output), PLATFORM_MIDI_OK);
        return output;
    }

    // Declared before the peer, so on destruction the peer goes first, while its server still
    // exists.
    JackServer m_server;
    JackMidiTestClient m_peer;
};

TEST_F(PlatformMidiJack, ARunningServerIsChosen) {
    EXPECT_EQ(platform_midi_ChooseBackend(), PLATFORM_MIDI_BACKEND_JACK);
}

TEST_F(PlatformMidiJack, EndpointsAreOtherClientsMidiPortsNamedClientColonPort) {
    std::vector<PLATFORM_MIDI_ENDPOINT> sources;
    std::vector<PLATFORM_MIDI_ENDPOINT> destinations;
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_JACK, true, &sources), PLATFORM_MIDI_OK);
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_JACK, false, &destinations),
              PLATFORM_MIDI_OK);
    // The dummy driver's audio ports are no MIDI ports.
    EXPECT_EQ(names(sources), std::vector<std::string>{"vtmidipeer:out"});
    EXPECT_EQ(names(destinations), std::vector<std::string>{"vtmidipeer:in"});
    // For JACK the address is the full port name as well, which is why other tests can fill both
    // fields with the same string.
    EXPECT_EQ(sources[0].address, "vtmidipeer:out");
}

TEST_F(PlatformMidiJack, OwnClientsAreNeverListed) {
    Collector collector;
    // Both clients stay open while the lists are read; otherwise their absence would prove
    // nothing.
    PLATFORM_MIDI_INPUT* input = openInput(&collector);
    PLATFORM_MIDI_OUTPUT* output = openOutput();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    // The clients really run under the names asked for, so the lists below are not missing them
    // because of a different name.
    EXPECT_EQ(platform_midi_InputClientName(input), "VELTRANO MIDI Input Client");
    EXPECT_EQ(platform_midi_OutputClientName(output), "VELTRANO MIDI Output Client");
    std::vector<PLATFORM_MIDI_ENDPOINT> sources;
    std::vector<PLATFORM_MIDI_ENDPOINT> destinations;
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_JACK, true, &sources), PLATFORM_MIDI_OK);
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_JACK, false, &destinations),
              PLATFORM_MIDI_OK);
    EXPECT_EQ(names(sources), std::vector<std::string>{"vtmidipeer:out"});
    EXPECT_EQ(names(destinations), std::vector<std::string>{"vtmidipeer:in"});
    // Closed before the collector goes out of scope, as the input's reader thread writes into it.
    platform_midi_CloseOutput(output);
    platform_midi_CloseInput(input);
}

TEST_F(PlatformMidiJack, InputDeliversEachEventWholeInOrderAndDropsLongOnes) {
    Collector collector;
    PLATFORM_MIDI_INPUT* input = openInput(&collector);
    ASSERT_NE(input, nullptr);
    // Twenty bytes from 0xF0 to 0xF7, more than the input passes on.
    MidiBytes sysex(20, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    // The second event packs two control changes into six bytes and must arrive as one message,
    // not as two. The SysEx is the one to be dropped, and the note behind it shows that the input
    // carries on afterwards.
    const std::vector<MidiBytes> sent = {
        {0xB0, 7, 100}, {0xB0, 7, 1, 0xB0, 10, 2}, {0xF8}, sysex, {0x90, 60, 64}};
    for (const MidiBytes& event : sent) {
        ASSERT_TRUE(m_peer.send(event));
    }
    // Four of the five events get through. The last one was sent after the SysEx, so once it is
    // here the long event has been dealt with and the drop count is final.
    ASSERT_TRUE(waitUntil([&] { return collector.size() >= 4; }, kDeadline));
    const std::vector<MidiBytes> expected = {sent[0], sent[1], sent[2], sent[4]};
    EXPECT_EQ(collector.snapshot(), expected);
    EXPECT_EQ(platform_midi_InputDropped(input), 1u);
    platform_midi_CloseInput(input);
}

// The reader thread sleeps until a cycle brings MIDI: idle, it barely wakes (a reader that looked every
// millisecond would wake hundreds of times; the bound leaves room for the sleep after the last event),
// and each event still comes through.
TEST_F(PlatformMidiJack, TheReaderSleepsUntilAnEventComes) {
    Collector collector;
    PLATFORM_MIDI_INPUT* input = openInput(&collector);
    ASSERT_NE(input, nullptr);
    // Looks the thread up by name, so renaming the reader thread in the MIDI layer breaks this
    // test.
    const int reader = veltrano_test::threadNamed("vt-midi-read");
    ASSERT_GT(reader, 0);
    for (uint8_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(static_cast<int>(round));
        ASSERT_TRUE(m_peer.send({0xB0, 7, round}));
        // The count has to exceed the round: one message after round 0, three after round 2.
        ASSERT_TRUE(waitUntil([&] { return collector.size() > round; }, kDeadline));
        // A thread that gives up the processor to wait adds a voluntary switch, so the growth of
        // this counter tells how often the reader woke and slept again.
        const long idle_from = veltrano_test::voluntarySwitches(reader);
        // The condition never holds, which turns this into a plain pause of 300 ms; the result is
        // of no interest.
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_LE(veltrano_test::voluntarySwitches(reader) - idle_from, 3);
    }
    EXPECT_EQ(collector.snapshot(), (std::vector<MidiBytes>{{0xB0, 7, 0}, {0xB0, 7, 1}, {0xB0, 7, 2}}));
    platform_midi_CloseInput(input);
}

TEST_F(PlatformMidiJack, OutputKeepsTheOrderOfABurstLargerThanItsRing) {
    PLATFORM_MIDI_OUTPUT* output = openOutput();
    ASSERT_NE(output, nullptr);
    // Three times the ring, so with the server held the sender is bound to meet a full ring well
    // before the end.
    const size_t count = 3 * PLATFORM_MIDI_RING_MESSAGES;
    // With the server held no cycle drains the ring (but one already under way), so the burst fills it
    // however slowly this thread runs; the rest is sent as the cycles take it.
    ASSERT_TRUE(m_server.pause());
    size_t full = 0;
    for (size_t i = 0; i < count; ++i) {
        // The index is written into channel and value, so a lost or swapped message shows: message
        // 130 becomes 0xB2, 7, 2. The pattern repeats every 128 messages.
        const uint8_t bytes[3] = {static_cast<uint8_t>(0xB0 | (i % 16)), 7, static_cast<uint8_t>(i % 128)};
        uint32_t result = PLATFORM_MIDI_ERR_FULL;
        // The same message is tried again until it is taken, which keeps order and number intact.
        // Any result other than a full ring ends the loop and is judged below.
        while ((result = platform_midi_Send(output, bytes, 3)) == PLATFORM_MIDI_ERR_FULL) {
            if (full++ == 0) {
                // At the first refusal i is the number of messages accepted so far, and that must
                // be at least a whole ring. Only then is the server let go, so that the retries
                // can succeed.
                EXPECT_GE(i, static_cast<size_t>(PLATFORM_MIDI_RING_MESSAGES));
                m_server.resume();
            }
            // A short pause between attempts gives the server's cycles time to take messages out.
            waitUntil([] { return false; }, std::chrono::milliseconds(1));
        }
        ASSERT_EQ(result, PLATFORM_MIDI_OK);
    }
    // Needed if the ring never filled, since the server would otherwise still be held and the wait
    // below could only time out.
    m_server.resume();
    EXPECT_GT(full, 0u);  // the ring did fill, and nothing was lost for it
    ASSERT_TRUE(waitUntil([&] { return m_peer.receivedCount() >= count; }, kDeadline));
    const std::vector<MidiBytes> got = m_peer.received();
    // The wait accepts more than count messages, so this exact check is what rules out duplicates.
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(got[i],
                  (MidiBytes{static_cast<uint8_t>(0xB0 | (i % 16)), 7, static_cast<uint8_t>(i % 128)}))
            << "at " << i;
    }
    platform_midi_CloseOutput(output);
}

TEST_F(PlatformMidiJack, AMissingEndpointFailsAndLeavesNoClient) {
    Collector collector;
    PLATFORM_MIDI_INPUT_PRM in = platform_midi_InputParamDefault();
    in.backend = PLATFORM_MIDI_BACKEND_JACK;
    in.client_name = "VELTRANO MIDI Input Client";
    in.port_name = "VELTRANO MIDI Input Port";
    in.source = {"gone:out", "gone:out"};
    in.on_message = Collector::onMessage;
    in.arg = &collector;
    PLATFORM_MIDI_INPUT* input = nullptr;
    EXPECT_EQ(platform_midi_OpenInput(in, &input), PLATFORM_MIDI_ERR_NOENDPOINT);
    EXPECT_EQ(input, nullptr);
    // A destination is no source.
    in.source = {m_peer.inPort(), m_peer.inPort()};
    EXPECT_EQ(platform_midi_OpenInput(in, &input), PLATFORM_MIDI_ERR_NOENDPOINT);

    PLATFORM_MIDI_OUTPUT_PRM out = platform_midi_OutputParamDefault();
    out.backend = PLATFORM_MIDI_BACKEND_JACK;
    out.client_name = "VELTRANO MIDI Output Client";
    out.port_name = "VELTRANO MIDI Output Port";
    out.destination = {m_peer.outPort(), m_peer.outPort()};
    PLATFORM_MIDI_OUTPUT* output = nullptr;
    EXPECT_EQ(platform_midi_OpenOutput(out, &output), PLATFORM_MIDI_ERR_NOENDPOINT);
    EXPECT_EQ(output, nullptr);
    // Looks for the ports under their full client:port names: a failed open must take down
    // whatever it had set up on the server by then.
    EXPECT_FALSE(VELTRANO::TestJack::portExists("VELTRANO MIDI Input Client:VELTRANO MIDI Input Port"));
    EXPECT_FALSE(VELTRANO::TestJack::portExists("VELTRANO MIDI Output Client:VELTRANO MIDI Output Port"));
}

TEST_F(PlatformMidiJack, SendAfterTheServerWentAwayReportsIt) {
    PLATFORM_MIDI_OUTPUT* output = openOutput();
    ASSERT_NE(output, nullptr);
    // The peer leaves before its server is stopped, so only the output under test sees the server
    // vanish.
    m_peer.close();
    m_server.stop();
    const uint8_t bytes[3] = {0xB0, 7, 1};
    // The loss may be noticed only after a while, and earlier sends may give another result, so
    // sending is repeated until the right one comes.
    EXPECT_TRUE(waitUntil([&] { return platform_midi_Send(output, bytes, 3) == PLATFORM_MIDI_ERR_NOSERVER; },
                          kDeadline));
    // Closing has to work even though the server is no longer there.
    platform_midi_CloseOutput(output);
}

TEST(PlatformMidiSeqAbsent, WithoutTheDeviceEverySequencerCallFailsCleanly) {
    if (hasSeq()) {
        GTEST_SKIP() << "this machine has /dev/snd/seq";
    }
    std::vector<PLATFORM_MIDI_ENDPOINT> list{{"kept", "kept"}};
    EXPECT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_SEQ, true, &list),
              PLATFORM_MIDI_ERR_NOSERVER);
    EXPECT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_SEQ, false, &list),
              PLATFORM_MIDI_ERR_NOSERVER);
    // Both failed calls left the earlier entry in place.
    EXPECT_EQ(list.size(), 1u);
    platform_midi_EnsurePlaceholderClient(PLATFORM_MIDI_BACKEND_SEQ);  // nothing to make it on

    Collector collector;
    PLATFORM_MIDI_INPUT_PRM in = platform_midi_InputParamDefault();
    in.backend = PLATFORM_MIDI_BACKEND_SEQ;
    in.client_name = "VELTRANO MIDI Input Client";
    in.port_name = "VELTRANO MIDI Input Port";
    // Sequencer addresses are client and port numbers. The endpoint is well-formed, and the result
    // must still be the missing server, not a missing endpoint.
    in.source = {"Midi Through:Midi Through Port-0", "14:0"};
    in.on_message = Collector::onMessage;
    in.arg = &collector;
    PLATFORM_MIDI_INPUT* input = nullptr;
    EXPECT_EQ(platform_midi_OpenInput(in, &input), PLATFORM_MIDI_ERR_NOSERVER);
    EXPECT_EQ(input, nullptr);
    PLATFORM_MIDI_OUTPUT_PRM out = platform_midi_OutputParamDefault();
    out.backend = PLATFORM_MIDI_BACKEND_SEQ;
    out.client_name = "VELTRANO MIDI Output Client";
    out.port_name = "VELTRANO MIDI Output Port";
    // The same endpoint serves as destination, as the open fails before its direction could
    // matter.
    out.destination = in.source;
    PLATFORM_MIDI_OUTPUT* output = nullptr;
    EXPECT_EQ(platform_midi_OpenOutput(out, &output), PLATFORM_MIDI_ERR_NOSERVER);
    EXPECT_EQ(output, nullptr);
}

// The sequencer backend is built, but neither this machine nor CI has /dev/snd/seq.
class PlatformMidiSeq : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasSeq()) {
            GTEST_SKIP() << "no /dev/snd/seq here: the ALSA sequencer backend cannot be tested";
        }
    }
};

TEST_F(PlatformMidiSeq, EndpointsAreClientColonPortAndOwnClientsAreNeverListed) {
    // Called before the lists are read, so they are taken with any client it makes already in
    // place.
    platform_midi_EnsurePlaceholderClient(PLATFORM_MIDI_BACKEND_SEQ);
    std::vector<PLATFORM_MIDI_ENDPOINT> destinations;
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_SEQ, false, &destinations), PLATFORM_MIDI_OK);
    // The test opens the first destination, so an empty list leaves it nothing to work with.
    if (destinations.empty()) {
        GTEST_SKIP() << "the sequencer has no destination to open";
    }
    for (const auto& endpoint : destinations) {
        EXPECT_NE(endpoint.name.find(':'), std::string::npos) << endpoint.name;
    }
    PLATFORM_MIDI_OUTPUT_PRM out = platform_midi_OutputParamDefault();
    out.backend = PLATFORM_MIDI_BACKEND_SEQ;
    out.client_name = "VELTRANO MIDI Output Client";
    out.port_name = "VELTRANO MIDI Output Port";
    out.destination = destinations.front();
    PLATFORM_MIDI_OUTPUT* output = nullptr;
    ASSERT_EQ(platform_midi_OpenOutput(out, &output), PLATFORM_MIDI_OK);
    std::vector<PLATFORM_MIDI_ENDPOINT> sources;
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_SEQ, true, &sources), PLATFORM_MIDI_OK);
    for (const auto& endpoint : sources) {
        // A search from position 0 backwards can match only at the very start, so npos means that
        // the name does not begin with this prefix. The output opened above is still there while
        // the sources are read.
        EXPECT_EQ(endpoint.name.rfind("VELTRANO MIDI", 0), std::string::npos) << endpoint.name;
    }
    platform_midi_CloseOutput(output);
}

TEST_F(PlatformMidiSeq, OutputReachesInputThroughTheSequencer) {
    // Our own clients are never listed, so the input listens to the output through a port of the
    // sequencer's own MIDI-through client when there is one.
    std::vector<PLATFORM_MIDI_ENDPOINT> sources;
    std::vector<PLATFORM_MIDI_ENDPOINT> destinations;
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_SEQ, true, &sources), PLATFORM_MIDI_OK);
    ASSERT_EQ(platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND_SEQ, false, &destinations), PLATFORM_MIDI_OK);
    // Here a result of 0 means that the name starts with the prefix, whichever port number
    // follows.
    const auto through_source = std::find_if(
        sources.begin(), sources.end(), [](const auto& e) { return e.name.rfind("Midi Through:", 0) == 0; });
    const auto through_destination =
        std::find_if(destinations.begin(), destinations.end(),
                     [](const auto& e) { return e.name.rfind("Midi Through:", 0) == 0; });
    // Both directions are needed: the output writes to the through client, which passes the event
    // on to the input.
    if (through_source == sources.end() || through_destination == destinations.end()) {
        GTEST_SKIP() << "no MIDI-through client (snd-seq-dummy) to loop through";
    }
    Collector collector;
    PLATFORM_MIDI_INPUT_PRM in = platform_midi_InputParamDefault();
    in.backend = PLATFORM_MIDI_BACKEND_SEQ;
    in.client_name = "VELTRANO MIDI Input Client";
    in.port_name = "VELTRANO MIDI Input Port";
    in.source = *through_source;
    in.on_message = Collector::onMessage;
    in.arg = &collector;
    PLATFORM_MIDI_INPUT* input = nullptr;
    // The input is opened before anything is sent, since an event that arrives with no listener
    // would be lost.
    ASSERT_EQ(platform_midi_OpenInput(in, &input), PLATFORM_MIDI_OK);
    PLATFORM_MIDI_OUTPUT_PRM out = platform_midi_OutputParamDefault();
    out.backend = PLATFORM_MIDI_BACKEND_SEQ;
    out.client_name = "VELTRANO MIDI Output Client";
    out.port_name = "VELTRANO MIDI Output Port";
    out.destination = *through_destination;
    PLATFORM_MIDI_OUTPUT* output = nullptr;
    ASSERT_EQ(platform_midi_OpenOutput(out, &output), PLATFORM_MIDI_OK);
    const uint8_t cc[3] = {0xB3, 7, 99};
    ASSERT_EQ(platform_midi_Send(output, cc, 3), PLATFORM_MIDI_OK);
    // Fatal on a timeout, because front() on the next line needs at least one message.
    ASSERT_TRUE(waitUntil([&] { return collector.size() >= 1; }, kDeadline));
    EXPECT_EQ(collector.snapshot().front(), (MidiBytes{0xB3, 7, 99}));
    platform_midi_CloseOutput(output);
    // Ends the delivery into the collector before that goes out of scope.
    platform_midi_CloseInput(input);
}

}  // namespace
