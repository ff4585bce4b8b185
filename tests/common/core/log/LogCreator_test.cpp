// The usage events of the sixteen user operations: name, category, value and fields, labelled with the
// account system; a checkpoint without an action key sends nothing.

#include <LogCreator.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

using namespace VELTRANO;

namespace {

class RecordingContext final : public LogContextDelegate {
public:
    void setAccountLogId(const std::string&) override {}
    void activateLogger() override {}
    void sendLog(evtlog::EVENT_LOG& event) const override { sent.push_back(event); }
    void flushLogs() override {}
    mutable std::vector<evtlog::EVENT_LOG> sent;
};

class Account final : public LogAccountSource {
public:
    std::string getUserId() const override { return "u"; }
    std::string getIndividualId() const override { return "d"; }
    std::string getLoginSystemName() const override { return "member-system"; }
};

class Dependency final : public LogCreatorDependency {
public:
    std::shared_ptr<LogAccountSource> accountDataSource() const override { return account; }
    std::shared_ptr<LogContextDelegate> logContextDelegate() const override { return context; }
    std::shared_ptr<Account> account = std::make_shared<Account>();
    std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
};

constexpr std::int64_t kNow = -1;  // stands for "the current Unix time in milliseconds"

struct CreatorCase {
    const char* name;
    std::function<void(LogCreator&)> operation;
    std::string event_name;
    std::string category;
    std::int32_t value;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::int64_t> integers;
};

void PrintTo(const CreatorCase& param, std::ostream* out) {
    *out << param.name;
}

RoomParameter room(std::optional<std::string> description) {
    RoomParameter parameter;
    parameter.name = "Jam";
    parameter.description = std::move(description);
    return parameter;
}

const std::string kOp = "user_operation";
const std::string kAttr = "user_attribute";

const CreatorCase kCases[] = {
    {"SignUp", [](LogCreator& c) { c.sendSignUp(); }, "sign_up", kOp, 0, {}, {}},
    {"Favour", [](LogCreator& c) { c.sendFavoringUser(true); }, "favor_user", kOp, 0, {}, {{"favorite", 1}}},
    {"Unfavour",
     [](LogCreator& c) { c.sendFavoringUser(false); },
     "favor_user",
     kOp,
     0,
     {},
     {{"favorite", 0}}},
    {"Block", [](LogCreator& c) { c.sendBlockingUser(true); }, "block_user", kOp, 0, {}, {{"blocked", 1}}},
    {"NewPrivateRoomWithEmptyPassword",
     [](LogCreator& c) {
         c.sendCreatingRoom("r1", room("desc"), {std::nullopt, ""}, true);
     },
     "new_room",
     kOp,
     1,
     {{"room_id", "r1"}, {"room_name", "Jam"}, {"room_type", "private"}},
     {{"timestamp", kNow}, {"has_roompassword", 0}, {"has_roomdesc", 1}, {"local_rtpsesid", 0}}},
    {"NewPublicRoomWithPassword",
     [](LogCreator& c) {
         c.sendCreatingRoom("r2", room(""), {RoomVisibility::publicRoom, "pw"}, false);
     },
     "new_room",
     kOp,
     0,
     {{"room_id", "r2"}, {"room_name", "Jam"}, {"room_type", "public"}},
     {{"timestamp", kNow}, {"has_roompassword", 1}, {"has_roomdesc", 0}, {"local_rtpsesid", 0}}},
    {"Nominate",
     [](LogCreator& c) { c.sendNominatingRoom(2); },
     "nominate_room",
     kOp,
     0,
     {},
     {{"nomination_type", 2}}},
    {"RoomTagsPresetsFirst",
     [](LogCreator& c) {
         c.sendSelectedRoomTags("r", "n", {"a", "b"}, {"c"});
     },
     "select_roomtag",
     kAttr,
     0,
     {{"room_id", "r"}, {"room_name", "n"}, {"room_tags", "a,b,c"}},
     {}},
    {"Invite",
     [](LogCreator& c) { c.sendInvitingRoomConnection("r", "n"); },
     "invite_room_connection",
     kOp,
     0,
     {{"room_id", "r"}, {"room_name", "n"}},
     {}},
    {"ReactDeclined",
     [](LogCreator& c) { c.sendReactingRoomConnection("r", "n", false); },
     "react_room_connection",
     kOp,
     0,
     {{"room_id", "r"}, {"room_name", "n"}},
     {{"invitation_response_type", 0}}},
    {"RecordingStarts",
     [](LogCreator& c) { c.sendStartingRecording(3, "r", ""); },
     "recording",
     kOp,
     0,
     {{"room_id", "r"}, {"room_name", ""}},
     {{"record_take", 3}}},
    {"RecordingStops",
     [](LogCreator& c) { c.sendStoppingRecording(4, "r", "n"); },
     "recording_stop",
     kOp,
     0,
     {{"room_id", "r"}, {"room_name", "n"}},
     {{"record_take", 4}}},
    {"Song",
     [](LogCreator& c) { c.sendSelectingSong("Blue"); },
     "play_musiclist",
     kAttr,
     0,
     {{"song_name", "Blue"}, {"song_album", ""}, {"song_artist", ""}},
     {}},
    {"DeleteProfile", [](LogCreator& c) { c.sendDeletingProfile(); }, "delete_profile", kOp, 0, {}, {}},
    {"Share",
     [](LogCreator& c) { c.sendCopyingRoomLink("r", "clipboard"); },
     "share",
     kOp,
     0,
     {{"room_id", "r"}, {"share_target", "clipboard"}},
     {}},
    {"Chat",
     [](LogCreator& c) { c.sendChatPost(); },
     "chat",
     kOp,
     1,
     {},
     {{"timestamp", kNow}, {"local_rtpsesid", 0}}},
    {"Quit", [](LogCreator& c) { c.sendQuittingApp(); }, "quit", kOp, 0, {}, {}},
    {"CheckpointWithOption",
     [](LogCreator& c) {
         c.sendCheckpoint(Checkpoint::lobby, {"t", "s"});
     },
     "checkpoint_lobby",
     kOp,
     0,
     {{"checkpoint_target", "t"}, {"checkpoint_source", "s"}},
     {}},
    {"CheckpointWithEmptyOption",
     [](LogCreator& c) { c.sendCheckpoint(Checkpoint::studio, {}); },
     "checkpoint_studio",
     kOp,
     0,
     {},
     {}},
};

class Creator : public ::testing::TestWithParam<CreatorCase> {};

TEST_P(Creator, SendsItsEvent) {
    const CreatorCase& c = GetParam();
    auto dependency = std::make_shared<Dependency>();
    LogCreator creator(dependency);
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    c.operation(creator);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    ASSERT_EQ(dependency->context->sent.size(), 1u);
    const evtlog::EVENT_LOG& event = dependency->context->sent[0];
    EXPECT_EQ(event.event_name, c.event_name);
    EXPECT_EQ(event.category, c.category);
    EXPECT_EQ(event.value, c.value);
    EXPECT_EQ(event.account_system, "member-system");
    EXPECT_EQ(event.text_params, c.texts);
    std::map<std::string, std::int64_t> integers = event.int_params;
    for (auto& [key, expected] : c.integers) {
        if (expected == kNow && integers.count(key) != 0) {
            EXPECT_GE(integers[key], before) << key;
            EXPECT_LE(integers[key], after) << key;
            integers[key] = kNow;
        }
    }
    EXPECT_EQ(integers, c.integers);
}

INSTANTIATE_TEST_SUITE_P(LogCreator, Creator, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CreatorCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace

TEST(LogCreator, SendsNothingWithoutAnActionKeyOrAContext) {
    auto dependency = std::make_shared<Dependency>();
    LogCreator creator(dependency);
    creator.sendCheckpoint(static_cast<Checkpoint>(99), {"t", "s"});
    EXPECT_TRUE(dependency->context->sent.empty());
    dependency->account.reset();
    creator.sendQuittingApp();
    ASSERT_EQ(dependency->context->sent.size(), 1u);
    EXPECT_EQ(dependency->context->sent[0].account_system, "");  // no account: empty label
    dependency->context.reset();
    creator.sendQuittingApp();  // no context: dropped, no crash
}
