/*
 * Sends commands to a ServiceManager the way a tool page does and checks what comes back, then
 * checks how the manager starts, replaces, finishes and equips its services. A command travels as
 * Base64 of a JSON text into request, and the answer returns as a "core" notification that the
 * fixture decodes into m_messages. The tests read that list straight after the request, without
 * turning the main queue. Substitute services and a substitute mixer record the calls that reach
 * them where no message would show the effect. The main queue and the notification center are
 * shared by the process, so the fixture restores the one and leaves the other.
 */
#include <AudioHanger.h>
#include <Base64Codec.h>
#include <Identifier.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <Service.h>
#include <ServiceManager.h>
#include <ToolOption.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <memory>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// A service that counts what the manager does with it.
class CountingService final : public Service {
public:
    // With throws_on_finalize set, finalize fails after it has counted the call, so the test can
    // still see that the manager reached this service.
    explicit CountingService(std::string service_id, bool throws_on_finalize = false)
        : Service(nullptr, nullptr), m_id(std::move(service_id)), m_throws(throws_on_finalize) {}
    std::string id() const override { return m_id; }
    std::string name() const override { return "Counting"; }
    std::string version() const override { return "1.0.0"; }
    // Kept so that a test can compare the pointer with the manager's own option object.
    void initialize(const std::shared_ptr<ToolOption>& option) override { seen_option = option; }
    void finalize() override {
        ++finalized;
        if (m_throws) {
            throw std::runtime_error("cannot finish");
        }
    }
    std::shared_ptr<ToolOption> seen_option;
    int finalized = 0;

private:
    std::string m_id;
    bool m_throws;
};

// gtest builds a new fixture object for each test, so the queue, the message list and the manager
// start fresh every time.
class ServiceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual queue goes in before the manager starts, and the queue it displaces is kept
        // for TearDown.
        m_previous = MainQueue::install(m_queue);
        m_observer = NotificationCenter::defaultCenter().addObserver(
            "core", [this](const std::string&, const std::string& payload) {
                m_messages.push_back(Base64Codec::decode(payload));
            });
        // The two null arguments leave the services without a core context and an engine, and no
        // mixer is passed. Several tests below expect the error answers that follow from this.
        m_manager->initialize("/settings/tools", nullptr, nullptr);
    }
    // The manager finishes while its queue and observer are still in place. The observer has to go
    // before the fixture does, because its lambda holds this.
    void TearDown() override {
        m_manager->finalize();
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    // Takes readable JSON and adds the Base64 layer that request expects. Tests of the encoding
    // itself call request directly.
    void send(const std::string& json) { m_manager->request(Base64Codec::encode(json), "tool"); }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    NotificationCenter::ObserverId m_observer = 0;
    std::vector<std::string> m_messages;
    std::shared_ptr<ServiceManager> m_manager = std::make_shared<ServiceManager>();
};

// The answers are compared byte for byte, so the line breaks, the spacing and the order of the
// members are part of what is checked. "" and -1 stand where no id could be taken from the
// command.
const std::string kBadParsing =
    "{\n\"serviceId\": \"\",\n\"widgetId\": -1,\n\"entityId\": \"\",\n\"transactionId\": -1,\n\"error\": {\n"
    "\"code\": 2,\n\"message\": \"\"\n}\n}";

// Text that gives no command at all is dropped in silence, unlike decodable text that holds an
// incomplete command, which gets an answer in the next test.
TEST_F(ServiceManagerTest, MessagesThatAreNotBase64OrEmptyAreNotAnswered) {
    m_manager->request("", "tool");
    m_manager->request("====", "tool");
    m_manager->request("!!not base64!!", "tool");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ServiceManagerTest, AnUnreadableCommandIsAnsweredWithBadParsingAndDefaultIds) {
    m_manager->request("e30=", "tool");  // "{}"
    // Only "operation" is missing here. The answer still carries -1 for the widget and the
    // transaction instead of 1 and 8, so ids from a command that failed to parse are not passed
    // on.
    send("{\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\", \"widgetId\": 1, \"transactionId\": 8}");
    ASSERT_EQ(m_messages.size(), 2U);
    EXPECT_EQ(m_messages[0], kBadParsing);
    EXPECT_EQ(m_messages[1], kBadParsing);
}

TEST_F(ServiceManagerTest, AnUnknownServiceIdIsAnsweredWithoutTheCommandsIds) {
    // This is the Lifecycle id in lower case. Ids are matched with their case, so it counts as
    // unknown, and the answer drops widget 1, entity "e" and transaction 8.
    send(
        "{\"serviceId\": \"4bebe863-e2d6-4fac-b8cb-55586f405dd1\", \"widgetId\": 1, \"entityId\": \"e\", "
        "\"transactionId\": 8, \"operation\": 0}");
    ASSERT_EQ(m_messages.size(), 1U);
    EXPECT_EQ(m_messages[0],
              "{\n\"serviceId\": \"\",\n\"widgetId\": -1,\n\"entityId\": \"\",\n\"transactionId\": -1,\n"
              "\"error\": {\n\"code\": 3,\n\"message\": \"\"\n}\n}");
}

TEST_F(ServiceManagerTest, AKnownServiceAnswersItselfWithTheCommandsTransaction) {
    send(
        "{\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\", \"widgetId\": 1, \"transactionId\": 8, "
        "\"operation\": 5}");
    send(
        "{\"serviceId\": \"59F8A47E-314D-47D7-B83E-5FA587AEDBFB\", \"widgetId\": 4, \"entityId\": \"t\", "
        "\"transactionId\": 9, \"operation\": 1}");
    // Without a core context the lifecycle service answers its internal error.
    send(
        "{\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\", \"widgetId\": 1, \"transactionId\": 10, "
        "\"operation\": 0}");
    ASSERT_EQ(m_messages.size(), 3U);
    // The command named no entity, so the answer shows "" for it, while widget 1 and transaction 8
    // come back unchanged.
    EXPECT_EQ(
        m_messages[0],
        "{\n\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\",\n\"widgetId\": 1,\n\"entityId\": \"\",\n"
        "\"transactionId\": 8,\n\"error\": {\n\"code\": 6,\n\"message\": \"\"\n}\n}");
    // The fragment joins the transaction to the error code, so it can match only if code 10
    // belongs to transaction 9.
    EXPECT_NE(m_messages[1].find("\"transactionId\": 9,\n\"error\": {\n\"code\": 10,"), std::string::npos)
        << m_messages[1];
    EXPECT_NE(m_messages[2].find("\"code\": 14,\n\"message\": \"BD0DF4BE-FF81-4B8D-A103-48D2DAD5A38D\""),
              std::string::npos)
        << m_messages[2];
}

TEST_F(ServiceManagerTest, HoldsTheTwentyOneServicesOfTheProtocolUnderTheirIds) {
    struct Row {
        const char* id;
        const char* name;
        const char* version;
    };
    // A service added to the manager, or given a new version, needs its row changed here too.
    const std::vector<Row> rows = {
        {"DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5", "System", "2.0.0"},
        {"6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B", "AudioDevice", "2.0.0"},
        {"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1", "Lifecycle", "2.0.0"},
        {"D1B3B330-858F-4CB8-9FF9-F5D3EB526627", "Settings", "2.0.0"},
        {"26E6C333-5A11-4D69-882E-97DC56DE41F2", "Preferences", "2.0.0"},
        {"59F8A47E-314D-47D7-B83E-5FA587AEDBFB", "Persistence", "2.0.0"},
        {"C0595DA3-F028-4E34-9C9D-EAF82588C406", "Account", "2.0.0"},
        {"196F7522-3E69-4575-800B-5828C7227B68", "Environment", "2.0.0"},
        {"DACA6771-F9B1-45A1-8251-747EBE10E6B6", "Profile", "2.0.0"},
        {"B245D9A1-D161-4B49-A508-60ADB768D795", "ProfileEditor", "2.0.0"},
        {"97B4E1E2-7C17-418B-A381-176F204E8DB2", "Lobby", "2.0.0"},
        {"53206180-4F08-45BF-AA04-98220F33A30C", "RoomEditor", "2.0.0"},
        {"984F751D-1386-46EC-9691-08400952BB52", "Community", "2.0.0"},
        {"738AB7F6-13A2-4526-9111-00D78BCE733D", "Console", "2.0.0"},
        {"B658ACA5-8B4A-4532-8B68-838ABF0CB461", "Navigation", "2.0.1"},
        {"5021EF14-B2BC-41AE-B3E3-CA5478D41E05", "Studio", "2.0.0"},
        {"87527A9D-3C17-4153-BE5B-402A03ABACA9", "Toolbox", "2.0.0"},
        {"33FA88B8-0B6E-4272-AB21-4826B99811AD", "Recorder", "2.0.0"},
        {"2A8494CD-3DA0-43D5-A6CD-48AAF486A78D", "News", "2.0.0"},
        {"B198DC21-CBC0-409A-B312-A119DE0CD71A", "Metronome", "2.0.0"},
        {"5254BEFE-EDA6-4F04-90F3-534DB6FB24BB", "AudioPlayer", "2.0.0"},
    };
    for (const Row& row : rows) {
        const auto service = m_manager->getService(row.id);
        ASSERT_NE(service, nullptr) << row.name;
        EXPECT_EQ(service->id(), row.id);
        EXPECT_EQ(service->name(), row.name);
        EXPECT_EQ(service->version(), row.version);
    }
    // Every row was found above, and the ids in the rows are distinct, so an equal count means
    // that the manager holds no service beyond them.
    EXPECT_EQ(m_manager->serviceIds().size(), rows.size());
    // Lookup by id respects case just as requests do: the Persistence id is found in upper case
    // only.
    EXPECT_EQ(m_manager->getService("59f8a47e-314d-47d7-b83e-5fa587aedbfb"), nullptr);
    EXPECT_EQ(m_manager->getService(""), nullptr);
    // The folder given to initialize is readable in two places, and the services see the second
    // one through their option.
    EXPECT_EQ(m_manager->toolsPath(), "/settings/tools");
    EXPECT_EQ(m_manager->toolOption()->getPersistenceDirectory(), "/settings/tools");
}

TEST_F(ServiceManagerTest, AnUnknownOperationIsAnsweredByTheBaseWithTheRowsIds) {
    // ProfileEditor: operation 5 is none the protocol knows, so the base answers invalidOperation.
    send(
        "{\"serviceId\": \"B245D9A1-D161-4B49-A508-60ADB768D795\", \"widgetId\": 3, \"entityId\": \"e\", "
        "\"transactionId\": 21, \"operation\": 5}");
    ASSERT_EQ(m_messages.size(), 1U);
    // Unlike an unknown service id, an unknown operation reaches a real service, so entity "e" and
    // transaction 21 are kept in the answer.
    EXPECT_EQ(m_messages[0],
              "{\n\"serviceId\": \"B245D9A1-D161-4B49-A508-60ADB768D795\",\n\"widgetId\": 3,\n\"entityId\": "
              "\"e\",\n\"transactionId\": 21,\n\"error\": {\n\"code\": 6,\n\"message\": \"\"\n}\n}");
}

TEST_F(ServiceManagerTest, TheSystemSettingsPreferencesAndToolboxRowsAnswerAsTheirServices) {
    // Without a core context and an engine: the three core services answer their own internal messages,
    // the system service reads the engine's neutral values.
    struct RowCase {
        const char* service_id;
        int32_t widget_id;
        // A fragment of the expected answer, searched for in the whole message, so a row states
        // only the part that sets its service apart.
        const char* answer;
    };
    const std::vector<RowCase> cases = {
        {"D1B3B330-858F-4CB8-9FF9-F5D3EB526627", 1,
         "\"code\": 14,\n\"message\": \"858C6D28-CD2D-4E76-BFDD-5F7D3C9EF17E\""},
        {"26E6C333-5A11-4D69-882E-97DC56DE41F2", 9,
         "\"code\": 14,\n\"message\": \"294EDD4D-82EB-440F-B75F-9C6971530D71\""},
        {"87527A9D-3C17-4153-BE5B-402A03ABACA9", 8,
         "\"code\": 14,\n\"message\": \"1BA825E4-1485-4ADA-B531-E46D837C1ACD\""},
        {"DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5", 6,
         "\"code\": 0,\n\"message\": \"\"\n},\n\"state\": 0,\n\"value\": 0.0"},
        {"DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5", 75, "\"code\": 4,"},
    };
    for (const RowCase& c : cases) {
        // Emptied for each row so that the single message counted below is the answer to this
        // row's command.
        m_messages.clear();
        send(std::string("{\"serviceId\": \"") + c.service_id + "\", \"widgetId\": " +
             std::to_string(c.widget_id) + ", \"transactionId\": 31, \"operation\": 0}");
        ASSERT_EQ(m_messages.size(), 1U) << c.service_id;
        EXPECT_NE(m_messages[0].find("\"transactionId\": 31,"), std::string::npos) << m_messages[0];
        EXPECT_NE(m_messages[0].find(c.answer), std::string::npos) << m_messages[0];
    }
}

// A service that writes what the manager does with it into one shared journal.
class JournalService final : public Service {
public:
    // The journal is held by reference and must outlive the service. The test declares it before
    // the manager for that reason.
    JournalService(std::string service_id, std::vector<std::string>& journal, bool throws)
        : Service(nullptr, nullptr), m_id(std::move(service_id)), m_journal(journal), m_throws(throws) {}
    std::string id() const override { return m_id; }
    std::string name() const override { return "Journal"; }
    std::string version() const override { return "1.0.0"; }
    // The entry is written before the throw, so a service that fails to start still leaves its
    // line in the journal.
    void initialize(const std::shared_ptr<ToolOption>& option) override {
        m_journal.push_back(m_id + " " + option->getPersistenceDirectory());
        if (m_throws) {
            throw std::runtime_error("cannot start");
        }
    }

private:
    std::string m_id;
    std::vector<std::string>& m_journal;
    bool m_throws;
};

TEST_F(ServiceManagerTest, EveryServiceStartsWithTheToolsFolderAndAThrowingOneStopsNoOther) {
    std::vector<std::string> journal;
    auto manager = std::make_shared<ServiceManager>();
    for (const ServiceManager::Row& row : ServiceManager::serviceTable()) {
        const std::string id = *row.id;
        // The first row's service throws; it is made first, but visited in the set's order.
        const bool throws = id == Identifier::Service::system;
        // The id and the flag are captured by value because the makers run in initialize, after
        // the loop's variables are gone. The journal outlives the loop and can be captured by
        // reference.
        manager->setMaker(id, [id, &journal, throws](const auto&, const auto&) {
            return std::make_shared<JournalService>(id, journal, throws);
        });
    }
    // The makers have to be set before this call, since this is where the services are made and
    // started.
    manager->initialize("/home/u/.config/Holzva/VELTRANO/tools", nullptr, nullptr);
    // With 21 entries and a match for every table row below, each service was started once,
    // including the one that threw.
    ASSERT_EQ(journal.size(), 21U);
    for (const ServiceManager::Row& row : ServiceManager::serviceTable()) {
        EXPECT_NE(
            std::find(journal.begin(), journal.end(), *row.id + " /home/u/.config/Holzva/VELTRANO/tools"),
            journal.end())
            << row.name;
    }
    manager->finalize();
}

TEST_F(ServiceManagerTest, ARegisteredServiceIsPreparedAndReplacesOneOfTheSameId) {
    auto first = std::make_shared<CountingService>("A-SERVICE", true);
    auto second = std::make_shared<CountingService>("A-SERVICE");
    EXPECT_FALSE(m_manager->registerService(nullptr));
    ASSERT_TRUE(m_manager->registerService(first));
    // Registering after initialize still starts the service, and with the manager's own option
    // object, not a copy of it.
    EXPECT_EQ(first->seen_option, m_manager->toolOption());
    // Both services share the id "A-SERVICE", so the manager finishes the first before the second
    // takes its place. Its exception must not turn the registration into a failure.
    ASSERT_TRUE(m_manager->registerService(second));  // the first one's throw is swallowed
    EXPECT_EQ(first->finalized, 1);
    EXPECT_EQ(m_manager->getService("A-SERVICE"), second);

    auto throwing = std::make_shared<CountingService>("B-SERVICE", true);
    m_manager->registerService(throwing);
    // TearDown calls finalize again on the same manager, so a repeated call has to be harmless.
    // The counts are checked before that happens.
    m_manager->finalize();  // one service throwing does not stop the others
    EXPECT_EQ(second->finalized, 1);
    EXPECT_EQ(throwing->finalized, 1);
}

// A mixer that keeps what it is asked, so a hook can be followed from a service to the mixer.
class RecordingHanger final : public AudioHanger {
public:
    struct Insert {
        int32_t first;
        AudioHookNodeId node;
        AudioHookReceiver receiver;
        int32_t last;
    };
    std::string insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                int32_t last) override {
        // The id is built from the count after the insert, so the first hook is "HOOK-1" and the
        // third is "HOOK-3".
        inserts.push_back({first, node, std::move(receiver), last});
        return "HOOK-" + std::to_string(inserts.size());
    }
    bool moveAudioHook(const std::string&, int32_t, AudioHookNodeId, int32_t) override { return false; }
    bool updateAudioHook(const std::string&, AudioHookReceiver) override { return false; }
    bool removeAudioHook(const std::string& id) override {
        removed.push_back(id);
        // Two different answers let the test see that the mixer's result comes back through the
        // service unchanged.
        return id == "HOOK-1";
    }
    void clear(int32_t) override {}
    void clear(int32_t, AudioHookNodeId) override {}
    int32_t getIndex(const std::string&) override { return 0; }

    std::vector<Insert> inserts;
    std::vector<std::string> removed;
};

TEST_F(ServiceManagerTest, EveryBuiltServiceHangsItsAudioHooksInTheMixerItWasGiven) {
    auto hanger = std::make_shared<RecordingHanger>();
    auto manager = std::make_shared<ServiceManager>();
    manager->initialize("", nullptr, nullptr, hanger);
    const std::vector<std::string> ids = manager->serviceIds();
    ASSERT_FALSE(ids.empty());

    int calls = 0;
    const AudioHookReceiver receiver = [&calls](const std::shared_ptr<DummyAudioData>&) {
        ++calls;
        return AudioHookResult::changed;
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto first = static_cast<int32_t>(i);
        // Position i goes in as first, i + 10 as last, and "HOOK-(i + 1)" must come back: the
        // service at index 2 sends 2 and 12 and receives "HOOK-3". A service with no mixer, or
        // with swapped arguments, would show up by its id.
        EXPECT_EQ(
            manager->getService(ids[i])->insertAudioHook(first, AudioHookNodeId::send, receiver, first + 10),
            "HOOK-" + std::to_string(i + 1))
            << ids[i];
    }
    ASSERT_EQ(hanger->inserts.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& insert = hanger->inserts[i];
        EXPECT_EQ(insert.first, static_cast<int32_t>(i));
        EXPECT_EQ(insert.node, AudioHookNodeId::send);
        EXPECT_EQ(insert.last, static_cast<int32_t>(i) + 10);
        ASSERT_TRUE(insert.receiver);
        // Calling the stored receiver proves that the callable itself arrived. Each call raises
        // the shared counter, which must end at the number of services.
        EXPECT_EQ(insert.receiver(std::make_shared<DummyAudioData>()), AudioHookResult::changed);
    }
    EXPECT_EQ(calls, static_cast<int>(ids.size()));

    const auto recorder = manager->getService(Identifier::Service::recorder);
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->removeAudioHook("HOOK-1"));
    EXPECT_FALSE(recorder->removeAudioHook("HOOK-2"));
    EXPECT_EQ(hanger->removed, (std::vector<std::string>{"HOOK-1", "HOOK-2"}));

    // The manager never keeps the mixer alive: once it is gone, hooks go nowhere.
    hanger.reset();
    EXPECT_EQ(recorder->insertAudioHook(0, AudioHookNodeId::capture, receiver, 0), "");
    // "HOOK-1" was answered with true while the mixer lived, so false here shows that the call no
    // longer reaches it.
    EXPECT_FALSE(recorder->removeAudioHook("HOOK-1"));
    manager->finalize();
}

TEST_F(ServiceManagerTest, WithoutAMixerAServiceHangsNoHook) {
    const auto service = m_manager->getService(Identifier::Service::metronome);
    ASSERT_NE(service, nullptr);
    // An empty id is the answer for a hook that was not hung, so callers have to check for it
    // before they keep the id.
    EXPECT_EQ(service->insertAudioHook(0, AudioHookNodeId::render, nullptr, 0), "");
    EXPECT_FALSE(service->removeAudioHook("any"));
}

}  // namespace
