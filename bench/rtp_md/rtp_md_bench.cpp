// Hand-off between two threads through an rtp_md mailbox and through mqueue::MessageQueue:
// a round trip (one message each way) and a one-way stream of batches.

#include "mqueue.h"
#include "rtp_md.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

// The link member belongs to the mailbox while the message is queued, so one message can sit in
// only one mailbox at a time and must stay alive until it has been received.
struct BenchMessage {
    void* link;  // owned by the mailbox while queued
    int64_t value;
};

// Ordinary messages must never carry this value: the benchmarks send 1, and the queue batches hold
// 0 to 255.
constexpr int64_t kQuit = -1;
constexpr int kBatch = 256;

// ---- mailbox ----

struct MailboxPair {
    RTP_MD_MAILBOX to_peer = nullptr;
    RTP_MD_MAILBOX to_main = nullptr;
};

// Sends every message straight back until it sees kQuit.
void mailboxEcho(void* arg) {
    auto* pair = static_cast<MailboxPair*>(arg);
    for (;;) {
        void* message = nullptr;
        if (rtp_md_recv_mailbox(pair->to_peer, &message) != RTP_MD_OK) {
            return;
        }
        // Read before the message is sent on: after the send the main thread may reuse it, or
        // return and end the lifetime of the quit message on its stack.
        const bool quit = static_cast<BenchMessage*>(message)->value == kQuit;
        rtp_md_send_mailbox(pair->to_main, message);
        if (quit) {
            return;
        }
    }
}

// The batch's messages live here and are sent again for every "go". That works because the main
// thread takes all 256 back before it sends the next "go", so none is still linked in to_main.
struct MailboxStream {
    MailboxPair pair;
    std::array<BenchMessage, kBatch> messages{};
};

// On each "go" message, sends one batch to the main thread.
void mailboxProducer(void* arg) {
    auto* stream = static_cast<MailboxStream*>(arg);
    for (;;) {
        void* go = nullptr;
        if (rtp_md_recv_mailbox(stream->pair.to_peer, &go) != RTP_MD_OK ||
            static_cast<BenchMessage*>(go)->value == kQuit) {
            return;
        }
        for (BenchMessage& message : stream->messages) {
            rtp_md_send_mailbox(stream->pair.to_main, &message);
        }
    }
}

bool makePair(MailboxPair& pair) {
    return rtp_md_create_mailbox(&pair.to_peer) == RTP_MD_OK &&
           rtp_md_create_mailbox(&pair.to_main) == RTP_MD_OK;
}

void deletePair(MailboxPair& pair) {
    rtp_md_delete_mailbox(pair.to_peer);
    rtp_md_delete_mailbox(pair.to_main);
}

void BM_MailboxRoundTrip(benchmark::State& state) {
    MailboxPair pair;
    RTP_MD_TASK task = nullptr;
    // The task is created last, since it starts receiving from a pair that must already hold both
    // mailboxes.
    if (!makePair(pair) || rtp_md_create_task_ex(&task, mailboxEcho, 0, 0, &pair) != RTP_MD_OK) {
        state.SkipWithError("set-up failed");
        return;
    }
    BenchMessage ping{nullptr, 1};
    for (auto _ : state) {
        // One message serves every iteration, because it has come back through to_main before it
        // is sent again.
        rtp_md_send_mailbox(pair.to_peer, &ping);
        void* back = nullptr;
        rtp_md_recv_mailbox(pair.to_main, &back);
        benchmark::DoNotOptimize(back);
    }
    BenchMessage quit{nullptr, kQuit};
    rtp_md_send_mailbox(pair.to_peer, &quit);
    void* back = nullptr;
    // The echo returns the quit message too. Taking it here leaves both mailboxes empty before
    // they are deleted.
    rtp_md_recv_mailbox(pair.to_main, &back);
    rtp_md_delete_task(task);
    deletePair(pair);
}
// Wall-clock time is used because half of the work happens on the other thread, which the main
// thread's CPU time would leave out.
BENCHMARK(BM_MailboxRoundTrip)->UseRealTime();

void BM_MailboxStream(benchmark::State& state) {
    MailboxStream stream;
    RTP_MD_TASK task = nullptr;
    if (!makePair(stream.pair) || rtp_md_create_task_ex(&task, mailboxProducer, 0, 0, &stream) != RTP_MD_OK) {
        state.SkipWithError("set-up failed");
        return;
    }
    BenchMessage go{nullptr, 1};
    for (auto _ : state) {
        rtp_md_send_mailbox(stream.pair.to_peer, &go);
        // Must take exactly as many messages as the producer sends per "go": fewer would leave
        // linked messages behind for the next batch, more would wait for a message that never
        // comes.
        for (int i = 0; i < kBatch; ++i) {
            void* message = nullptr;
            rtp_md_recv_mailbox(stream.pair.to_main, &message);
            benchmark::DoNotOptimize(message);
        }
    }
    BenchMessage quit{nullptr, kQuit};
    // The producer returns on quit without answering, so unlike the round trip nothing is received
    // afterwards.
    rtp_md_send_mailbox(stream.pair.to_peer, &quit);
    rtp_md_delete_task(task);
    deletePair(stream.pair);
    // Counts only the batch messages, not the "go" ones: 10 iterations report 2560 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MailboxStream)->UseRealTime();

// ---- MessageQueue ----

struct QueuePair {
    mqueue::MessageQueue<int64_t> to_peer;
    mqueue::MessageQueue<int64_t> to_main;
};

void queueEcho(void* arg) {
    auto* pair = static_cast<QueuePair*>(arg);
    for (;;) {
        const int64_t value = pair->to_peer.get();
        // The value is a local copy, so it can still be compared after the post, unlike the
        // mailbox message.
        pair->to_main.post(value);
        if (value == kQuit) {
            return;
        }
    }
}

void queueProducer(void* arg) {
    auto* pair = static_cast<QueuePair*>(arg);
    // Any value other than kQuit asks for one more batch.
    while (pair->to_peer.get() != kQuit) {
        for (int64_t i = 0; i < kBatch; ++i) {
            pair->to_main.post(i);
        }
    }
}

void BM_MessageQueueRoundTrip(benchmark::State& state) {
    QueuePair pair;
    RTP_MD_TASK task = nullptr;
    if (rtp_md_create_task_ex(&task, queueEcho, 0, 0, &pair) != RTP_MD_OK) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        pair.to_peer.post(1);
        benchmark::DoNotOptimize(pair.to_main.get());
    }
    pair.to_peer.post(kQuit);
    // Takes the echoed kQuit, which queueEcho posts just before it returns.
    pair.to_main.get();
    rtp_md_delete_task(task);
}
BENCHMARK(BM_MessageQueueRoundTrip)->UseRealTime();

void BM_MessageQueueStream(benchmark::State& state) {
    QueuePair pair;
    RTP_MD_TASK task = nullptr;
    if (rtp_md_create_task_ex(&task, queueProducer, 0, 0, &pair) != RTP_MD_OK) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        pair.to_peer.post(1);
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(pair.to_main.get());
        }
    }
    pair.to_peer.post(kQuit);
    rtp_md_delete_task(task);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MessageQueueStream)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
