#pragma once

#include "rtp_ses_recorder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace RtpSes {

/** The stream gets a buffer of its own (1 MiB), so the writer reaches the disk in large writes. */
inline constexpr int USE_WRITE_BUF = 1;
inline constexpr size_t kWriteBufferBytes = 1048576;
/** The writer flushes once this much was written since the last flush. */
inline constexpr uint64_t kFlushBytes = 65537;
/** Largest PCM size whose RIFF size (data + 36) still fits the header's 32 bits. */
inline constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

/**
 * One recording file with its block queue and writer thread.
 *
 * Threads: open, close, start and stop on the engine thread; handOver on the driver's I/O thread; the
 * writer thread writes the blocks. `m_lock` guards the free list, the queue, the recording flag and the
 * writer state, and is held only for pointer moves and one block copy: the writer takes the whole queue
 * under it and writes without it, so a hand-over never waits behind the disk. The stream, data_bytes and
 * error_reported belong to the writer while it runs and to the engine thread otherwise.
 */
class RecFile final {
public:
    struct write_request_entry {
        unsigned char data[RTPSESREC_BLOCK_BYTES];
        uint32_t size;
        write_request_entry* next;
    };

    explicit RecFile(const RTPSESREC_ERROR_CALLBACK* callback);
    /** Stops (writing what was queued), joins the writer and finalises the file. */
    ~RecFile();
    RecFile(const RecFile&) = delete;
    RecFile& operator=(const RecFile&) = delete;
    RecFile(RecFile&&) = delete;
    RecFile& operator=(RecFile&&) = delete;

    /** Creates the file (exclusively for mode 0) and writes the header. @return 0 or -1. */
    int openFile(const char* path, RTPSESREC_OPEN_MODE mode, uint32_t rate_hz);
    /** Stops a running recording, writes the sizes and closes. @return 0 or -1. */
    int closeFile();
    int start();
    int stop();
    /** @return 0, or -1 when not recording, too large, or no free entry (counted). */
    int handOver(const void* data, uint32_t bytes);
    uint64_t droppedBlocks() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    void writerMain();
    /** Writer thread: one block to the stream. @return true when written. */
    bool writeBlock(const write_request_entry& entry);
    void flushStream();
    void reportError(int error_number);

    std::mutex m_lock;
    bool m_recording = false;
    uint64_t m_data_bytes = 0;
    std::FILE* m_stream = nullptr;
    std::unique_ptr<char[]> m_write_buffer;
    void* m_error_user = nullptr;
    RTPSESREC_ERROR_FN m_error_fn = nullptr;
    bool m_error_reported = false;
    std::unique_ptr<write_request_entry[]> m_entries;
    write_request_entry* m_free_head = nullptr;
    write_request_entry* m_free_tail = nullptr;
    write_request_entry* m_queue_head = nullptr;
    write_request_entry* m_queue_tail = nullptr;
    std::thread m_writer;
    uint32_t m_writer_state = 0;  // 0 none, 1 running, 2 stop requested, 3 finished
    std::condition_variable m_wakeup;
    std::atomic<uint64_t> m_dropped{0};
};

}  // namespace RtpSes
