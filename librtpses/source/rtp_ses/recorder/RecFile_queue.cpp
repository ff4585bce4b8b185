#include "RecFile_internal.h"

#include <cstring>
#include <system_error>

namespace RtpSes {

namespace {

using Entry = RecFile::write_request_entry;

/** Appends the chain first..last (last->next null) to the list head..tail. */
void append_chain(Entry*& head, Entry*& tail, Entry* first, Entry* last) {
    if (tail != nullptr) {
        tail->next = first;
    } else {
        head = first;
    }
    tail = last;
}

}  // namespace

RecFile::RecFile(const RTPSESREC_ERROR_CALLBACK* callback)
    : m_write_buffer(std::make_unique<char[]>(kWriteBufferBytes)),
      m_entries(std::make_unique<write_request_entry[]>(RTPSESREC_QUEUE_ENTRIES)) {
    if (callback != nullptr) {
        m_error_fn = callback->fn;
        m_error_user = callback->user;
    }
}

RecFile::~RecFile() {
    closeFile();
}

int RecFile::start() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stream == nullptr) {
            return -1;
        }
        if (m_recording) {
            return 0;
        }
        for (uint32_t i = 0; i < RTPSESREC_QUEUE_ENTRIES; ++i) {
            m_entries[i].next = i + 1 < RTPSESREC_QUEUE_ENTRIES ? &m_entries[i + 1] : nullptr;
        }
        m_free_head = &m_entries[0];
        m_free_tail = &m_entries[RTPSESREC_QUEUE_ENTRIES - 1];
        m_queue_head = nullptr;
        m_queue_tail = nullptr;
        m_dropped.store(0, std::memory_order_relaxed);
        m_writer_state = 1;
        m_recording = true;
    }
    if (!m_writer.joinable()) {
        try {
            m_writer = std::thread(&RecFile::writerMain, this);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_recording = false;
            m_writer_state = 0;
            return -1;
        }
    }
    return 0;
}

int RecFile::stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_recording && !m_writer.joinable()) {
            return 0;
        }
        // No block is taken after this point; the writer writes everything queued before it.
        m_recording = false;
        m_writer_state = 2;
    }
    m_wakeup.notify_all();
    // Joined without a time limit: the entries and the stream must outlive the writer.
    if (m_writer.joinable()) {
        m_writer.join();
    }
    return 0;
}

int RecFile::handOver(const void* data, uint32_t bytes) {
    if (bytes > RTPSESREC_BLOCK_BYTES || (data == nullptr && bytes > 0)) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_recording) {
            return -1;
        }
        write_request_entry* entry = m_free_head;
        if (entry == nullptr) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return -1;
        }
        m_free_head = entry->next;
        if (m_free_head == nullptr) {
            m_free_tail = nullptr;
        }
        if (bytes > 0) {
            std::memcpy(entry->data, data, bytes);
        }
        entry->size = bytes;
        entry->next = nullptr;
        append_chain(m_queue_head, m_queue_tail, entry, entry);
    }
    m_wakeup.notify_one();
    return 0;
}

void RecFile::writerMain() {
    uint64_t since_flush = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wakeup.wait(lock, [this] { return m_queue_head != nullptr || m_writer_state == 2; });
        write_request_entry* batch = m_queue_head;
        if (batch == nullptr) {
            break;  // stop requested and everything queued before it is written
        }
        write_request_entry* last = m_queue_tail;
        m_queue_head = nullptr;
        m_queue_tail = nullptr;
        lock.unlock();
        for (const write_request_entry* entry = batch; entry != nullptr; entry = entry->next) {
            if (writeBlock(*entry)) {
                since_flush += entry->size;
            }
            if (since_flush >= kFlushBytes) {
                flushStream();
                since_flush = 0;
            }
        }
        lock.lock();
        append_chain(m_free_head, m_free_tail, batch, last);
    }
    lock.unlock();
    flushStream();
    lock.lock();
    m_writer_state = 3;
}

}  // namespace RtpSes
