// The studio's per-event costs: the chat list's page JSON at its full hundred lines, a push that drops
// the oldest line, and the room event of a member entering (then leaving) a studio of ten consoles.

#include <BroadcastStation.h>
#include <ChatMessageList.h>
#include <ManualMainQueue.h>
#include <QLAppEngine.h>
#include <RoomEventObject.h>
#include <StudioManager.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace VELTRANO;

ChatMessage line(std::int64_t id) {
    ChatMessage message;
    message.id = id;
    message.userId = "user-" + std::to_string(id % 7);
    message.userName = "Player " + std::to_string(id % 7);
    Avatar avatar;
    avatar.url = "https://img.test/" + std::to_string(id % 7) + ".png";
    message.avatar = avatar;
    message.message = "a chat line of an ordinary length, number " + std::to_string(id);
    message.timestamp = std::chrono::system_clock::now();
    return message;
}

ChatMessageList fullList() {
    ChatMessageList list;
    for (std::int64_t id = 0; id < static_cast<std::int64_t>(ChatMessageList::kCapacity); ++id) {
        list.push(line(id));
    }
    return list;
}

void BM_ChatListJsonOfAHundred(benchmark::State& state) {
    const ChatMessageList list = fullList();
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.jsonString());
    }
}
BENCHMARK(BM_ChatListJsonOfAHundred);

void BM_ChatListPushAtTheCap(benchmark::State& state) {
    ChatMessageList list = fullList();
    std::int64_t id = list.getLatestId();
    const ChatMessage message = line(0);
    for (auto _ : state) {
        ChatMessage next = message;
        next.id = ++id;
        list.push(next);
    }
}
BENCHMARK(BM_ChatListPushAtTheCap);

RoomEventObject memberEvent(RoomEventKind kind, const std::string& client_id) {
    RoomEventObject event;
    event.kind = kind;
    event.memberInfo.roomId = "room";
    event.memberInfo.clientId = client_id;
    event.memberInfo.userId = "user-" + client_id;
    return event;
}

void BM_MemberEnteredWithTenConsoles(benchmark::State& state) {
    const auto queue = std::make_shared<ManualMainQueue>();
    const auto previous = MainQueue::install(queue);
    {
        QLApp_ engine;
        const auto studio = std::make_shared<StudioManager>(nullptr, nullptr, nullptr, &engine);
        for (int i = 0; i < 10; ++i) {
            studio->handleRoomNotification(
                memberEvent(RoomEventKind::memberEntered, "c" + std::to_string(i)));
        }
        const RoomEventObject entered = memberEvent(RoomEventKind::memberEntered, "guest");
        const RoomEventObject left = memberEvent(RoomEventKind::memberLeft, "guest");
        for (auto _ : state) {
            studio->handleRoomNotification(entered);
            state.PauseTiming();
            studio->handleRoomNotification(left);
            queue->runPending();
            state.ResumeTiming();
        }
        engine.getStudio().clearAllConsoles();
        queue->runPending();
    }
    queue->shutdown();
    MainQueue::install(previous);
}
BENCHMARK(BM_MemberEnteredWithTenConsoles);

}  // namespace

BENCHMARK_MAIN();
