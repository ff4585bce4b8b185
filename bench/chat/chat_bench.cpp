// The room chat's own costs: a line through the sender's queue (posted and taken on one thread, and
// handed from the main thread to a sender thread), and the payload written and read, from a short line
// to 4 KiB, with the plain-text fallback and a deep payload that is refused unparsed.

#include <ChatEdiMessage.h>
#include <VTRoomRecords.h>
#include <mqueue.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace VELTRANO;
using Element = std::optional<roomChatMessage>;

Chat line(std::size_t bytes) {
    return Chat{"6f1c2a9e-3b7d-4c11-9a0e-5d2f8b7c4e10", "Ann", std::string(bytes, 'x'), false};
}

void BM_QueuePostThenGet(benchmark::State& state) {
    mqueue::MessageQueue<Element> queue;
    const Element element = roomChatMessage{
        "R-1", std::string(), ChatEdiMessage::encode(line(static_cast<std::size_t>(state.range(0))))};
    for (auto _ : state) {
        queue.post(element);
        Element taken = queue.get();
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_QueuePostThenGet)->Arg(16)->Arg(4096);

// A batch of lines posted on this thread and taken by a second one, which answers with an empty element
// once it has the whole batch.
void BM_QueueHandOffToSender(benchmark::State& state) {
    constexpr int kBatch = 256;
    mqueue::MessageQueue<Element> to_sender;
    mqueue::MessageQueue<Element> done;
    std::thread sender([&] {
        for (;;) {
            int taken = 0;
            while (taken < kBatch) {
                const Element element = to_sender.get();
                if (!element) {
                    return;
                }
                ++taken;
            }
            done.post(std::nullopt);
        }
    });
    const Element element = roomChatMessage{"R-1", std::string(), ChatEdiMessage::encode(line(64))};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            to_sender.post(element);
        }
        done.get();
    }
    to_sender.post(std::nullopt);
    sender.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_QueueHandOffToSender)->UseRealTime();

void BM_Encode(benchmark::State& state) {
    const Chat chat = line(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = ChatEdiMessage::encode(chat);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encode)->Arg(16)->Arg(256)->Arg(4096);

void BM_Decode(benchmark::State& state) {
    const std::string text = ChatEdiMessage::encode(line(static_cast<std::size_t>(state.range(0))));
    Chat chat;
    for (auto _ : state) {
        const bool read = ChatEdiMessage::decode(chat, text);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(chat);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Decode)->Arg(16)->Arg(256)->Arg(4096);

void BM_DecodePlainText(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'p');
    Chat chat;
    for (auto _ : state) {
        const bool read = ChatEdiMessage::decode(chat, text);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(chat);
    }
}
BENCHMARK(BM_DecodePlainText)->Arg(16)->Arg(4096);

void BM_DecodeDeepPayloadRefused(benchmark::State& state) {
    const std::string text = "{\"chat\": " + std::string(100000, '[');
    Chat chat;
    for (auto _ : state) {
        const bool read = ChatEdiMessage::decode(chat, text);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(chat);
    }
}
BENCHMARK(BM_DecodeDeepPayloadRefused);

}  // namespace

BENCHMARK_MAIN();
