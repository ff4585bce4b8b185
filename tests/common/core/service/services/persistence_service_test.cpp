/*
 * Checks the persistence service from both sides: as pages reach it, by sending commands to
 * request() and reading the notifications it broadcasts, and by direct calls that open an entity
 * and set and read its values. What it does depends on the directory in the ToolOption given to
 * initialize(). Without one it still answers page requests but opens no entity; with one, an
 * entity must be loaded before a value can be set on it. The second part looks at the disk after
 * finalize() to see which files were made.
 */
#include <PersistenceService.h>
#include <ServiceBroadcasterDelegate.h>
#include <TempFolder.h>
#include <ToolOption.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace VELTRANO;
using veltrano_test::TempFolder;

namespace {

// Stands where the tool pages are: keeps every notification the service sends.
class RecordingBroadcaster final : public ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    // Keeps a copy, so a notification can still be inspected after the service has moved on to the
    // next request.
    void broadcast(const ServiceNotification& notification) override { sent.push_back(notification); }
    std::vector<ServiceNotification> sent;
};

// Builds one page command. Transaction 41 is a fixed mark that must come back in the answer, and
// the value 3 travels with reads too, where it must not turn up as a result.
ServiceCommand command(int32_t operation, int32_t widget_id, const std::string& entity_id) {
    ServiceCommand made;
    made.serviceId = "59F8A47E-314D-47D7-B83E-5FA587AEDBFB";
    made.widgetId = widget_id;
    made.entityId = entity_id;
    made.transactionId = 41;
    made.operation = operation;
    made.value = int64_t{3};
    return made;
}

TEST(PersistenceService, NamesItself) {
    auto service = std::make_shared<PersistenceService>(nullptr, nullptr);
    EXPECT_EQ(service->id(), "59F8A47E-314D-47D7-B83E-5FA587AEDBFB");
    EXPECT_EQ(service->name(), "Persistence");
    EXPECT_EQ(service->version(), "2.0.0");
}

// What the pages see: no value without error, no appendix (10), every action a success.
TEST(PersistenceService, AnswersEveryWidgetAndEntityWithoutStoringAnything) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    auto pages = std::make_shared<RecordingBroadcaster>();
    auto service = std::make_shared<PersistenceService>(pages, nullptr);
    // A fresh ToolOption names no directory, which puts the service in its non-storing state for
    // the whole test.
    service->initialize(std::make_shared<ToolOption>());
    EXPECT_EQ(service->persistenceDirectory(), "");

    // No widget id is out of range for this service: -1 and 1000 expect the same answers as 3,
    // with or without an entity.
    for (const int32_t widget : {-1, 0, 3, 1000}) {
        for (const std::string entity : {"", "81C82FDD-42CC-4C17-ADE5-E5759D7F1607"}) {
            pages->sent.clear();
            service->request(command(ServiceCommand::kAction, widget, entity));
            service->request(command(ServiceCommand::kValue, widget, entity));
            service->request(command(ServiceCommand::kAppendix, widget, entity));
            // Guards the indexing below, and shows that each request was answered exactly once by
            // the time request() returned. The order of the requests gives the indexes: action 0,
            // value 1, appendix 2.
            ASSERT_EQ(pages->sent.size(), 3U);
            const ServiceNotification& acted = pages->sent[0];
            const ServiceNotification& read = pages->sent[1];
            const ServiceNotification& appendix = pages->sent[2];
            EXPECT_EQ(acted.error.code, ServiceError::none.code) << widget;
            EXPECT_EQ(read.error.code, ServiceError::none.code) << widget;
            // No value is expressed as the monostate alternative together with a success code, not
            // as an error.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(read.value)) << widget;
            EXPECT_EQ(read.transactionId, 41);
            EXPECT_EQ(read.entityId, entity);
            EXPECT_EQ(appendix.error.code, 10) << widget;
            // The action changed nothing: the value read after it is still none, so none is written.
            EXPECT_EQ(read.jsonText().find("\"value\""), std::string::npos) << read.jsonText();
        }
    }
    service->finalize();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PersistenceService, AnEntityIsOnlyOpenedAsOnePlainFileOfThePersistenceDirectory) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    const std::filesystem::path tools = folder.path() / "tools";
    std::filesystem::create_directories(tools);
    auto service = std::make_shared<PersistenceService>(nullptr, nullptr);
    service->initialize(std::make_shared<ToolOption>());
    EXPECT_FALSE(service->loadEntity("tool")) << "no persistence directory";

    auto option = std::make_shared<ToolOption>();
    option->setPersistenceDirectory(tools.string());
    // Initializing the same service again replaces the empty directory, so entities can be opened
    // from here on.
    service->initialize(option);
    // Names that are empty, stand for a directory, climb out of it or point into a subfolder. None
    // may leave a file behind, which the listing at the end confirms.
    for (const std::string bad : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(service->loadEntity(bad)) << bad;
    }
    // The part after the dot gives way to the service's own extension: "tool.page" is stored as
    // "tool.json".
    ASSERT_TRUE(service->loadEntity("tool.page"));
    EXPECT_TRUE(service->setValue(7, "tool.page", ServiceValue{std::string("kept")}));
    // "other" was not loaded, so there is nowhere to put its value and the call answers false.
    EXPECT_FALSE(service->setValue(7, "other", ServiceValue{int64_t{1}}));
    const ServiceValueResult read = service->value(7, "tool.page");
    ASSERT_TRUE(read.value.has_value());
    EXPECT_EQ(std::get<std::string>(*read.value), "kept");
    service->finalize();  // pending only: the file holds committed values

    // Only the one file was made, named after the entity with the extension "json".
    std::vector<std::string> names;
    // Walks from the parent of the tools folder, so a file that "../escape" had made beside it
    // would be listed too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        names.push_back(std::filesystem::relative(entry.path(), folder.path()).string());
    }
    // Directory iteration has no specified order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tools", "tools/tool.json"}));
}

}  // namespace
