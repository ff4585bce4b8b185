// Processing-mode selection and the queue mode: the driver callbacks only move bytes through rings
// and a worker thread runs both processing routines on what the capture side delivered.

#include "rtp_ses_dev_internal.h"

#include <cstring>

using VTAudio::IntType;

namespace {

size_t frame_bytes(const RTP_SES_DEV_PCM_FMT& fmt) {
    return fmt.channels * VTAudio::bytes_of(rtp_ses_dev_type_of_pcm(fmt.type));
}

size_t record_frame_bytes(const RTP_AUD_FMT& fmt) {
    return static_cast<size_t>(fmt.channels) * fmt.bits / 8;
}

// A whole output block goes into its ring, or nothing of it.
template <size_t N>
auto ring_sink(U8Queue<N>& ring) {
    return [&ring](void* pcm, size_t ch, size_t n, IntType t) {
        const size_t bytes = ch * n * VTAudio::bytes_of(t);
        if (bytes <= ring.free_bytes()) {
            ring.write(static_cast<const unsigned char*>(pcm), bytes);
        }
    };
}

template <size_t N>
void pop_into_ring(VTAudio::IVTAudioIO& node, U8Queue<N>& ring, size_t ch, size_t n, IntType type) {
    node.pop_interleaved_data(ch, n, type, nullptr, ring_sink(ring));
}

// One batch of the worker; false when the capture ring holds no more than one frame. The whole batch
// holds the session lock: the format setters rebuild the nodes' converters under it, so a push or pop
// outside it could run on a converter being replaced. The driver's callbacks in this mode take no lock,
// so only the engine thread waits, for at most one batch.
bool run_batch(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws) {
    RTP_SES_DEV_QUEUE& q = ws->queue;
    RtpSesDevLockGuard guard(dev->lock);
    const RTP_SES_DEV_PCM_FMT cap = ws->capture_fmt;
    const size_t fb = frame_bytes(cap);
    const size_t used = q.capture.used();
    if (fb == 0 || used <= fb) {
        return false;
    }
    const size_t frames = rtp_ses_dev_queue_batch_frames(used, fb);
    const size_t bytes = frames * fb;
    const size_t got = q.capture.read(q.scratch.data(), bytes);
    std::memset(q.scratch.data() + got, 0, bytes - got);
    ws->cap_in->push_interleaved_data(q.scratch.data(), cap.channels, frames,
                                      rtp_ses_dev_type_of_pcm(cap.type));
    rtp_ses_dev_do_capture_process(dev, ws->cap_in->get_sample());
    const size_t n = ws->conn_monitor->get_sample();
    rtp_ses_dev_do_render_process(dev, n, nullptr);  // the rings take every output
    const RTP_SES_DEV_PCM_FMT ren = ws->render_fmt;
    const RTP_AUD_FMT rec = ws->record_fmt;
    const IntType ren_type = rtp_ses_dev_type_of_pcm(ren.type);
    pop_into_ring(*ws->ren_out, q.main, ren.channels, n, ren_type);
    if (rec.channels != 0) {
        pop_into_ring(*ws->rec_out, q.record, rec.channels, n, rtp_ses_dev_type_of_bits(rec.bits));
    } else {
        ws->rec_out->clear(2, 0);
    }
    pop_into_ring(*ws->through_monitor_out, q.monitor, ren.channels, n, ren_type);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        pop_into_ring(*ws->through_rtp_out[k], q.peer[k], ren.channels, n, ren_type);
    }
    return true;
}

void process_thread(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws) {
    if (ws == nullptr) {
        return;
    }
    RTP_SES_DEV_QUEUE& q = ws->queue;
    for (;;) {
        // Read before the batches: a write after this moves the count, and the wait below returns at
        // once for it instead of sleeping on audio that already waits.
        const uint32_t seen = q.wakes.load(std::memory_order_acquire);
        if (q.thread_stop.load() != 0) {
            return;
        }
        while (q.thread_stop.load() == 0 && run_batch(dev, ws)) {
        }
        q.wakes.wait(seen, std::memory_order_acquire);
    }
}

// Copies what the ring holds, up to `bytes`, and zero-fills the rest; returns the bytes copied.
template <size_t N>
size_t take_from_ring(U8Queue<N>& ring, unsigned char* dst, size_t bytes) {
    const size_t got = ring.read(dst, bytes);
    std::memset(dst + got, 0, bytes - got);
    return got;
}

}  // namespace

size_t rtp_ses_dev_queue_batch_frames(size_t used, size_t frame_bytes) {
    if (frame_bytes == 0) {
        return 0;
    }
    return std::min({used / frame_bytes, RTP_SES_DEV_QUEUE::kMaxBatchFrames,
                     RTP_SES_DEV_QUEUE::kScratchBytes / frame_bytes});
}

int rtp_ses_dev_queue_capture(RTP_SES_DEV_WORKSPACE* ws, const unsigned char* pcm, uint32_t frames) {
    RTP_SES_DEV_QUEUE& q = ws->queue;
    q.capture.write(pcm, frames * frame_bytes(ws->capture_fmt));  // what does not fit is dropped
    q.wakes.fetch_add(1, std::memory_order_release);
    q.wakes.notify_one();  // a system call only while the worker sleeps
    return 0;
}

int rtp_ses_dev_queue_render(RTP_SES_DEV_WORKSPACE* ws, RTP_SES_DEV_RENDER_BUF* buf) {
    RTP_SES_DEV_QUEUE& q = ws->queue;
    const size_t ren_bytes = buf->frames * frame_bytes(ws->render_fmt);
    if (buf->main != nullptr) {
        take_from_ring(q.main, buf->main, ren_bytes);
    }
    if (buf->monitor != nullptr) {
        take_from_ring(q.monitor, buf->monitor, ren_bytes);
    }
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        if (buf->peer[k] != nullptr) {
            take_from_ring(q.peer[k], buf->peer[k], ren_bytes);
        }
    }
    const size_t rec_fb = record_frame_bytes(ws->record_fmt);
    if (buf->record != nullptr && rec_fb != 0) {
        // Only whole frames the worker delivered count as recorded; the zero fill does not.
        const size_t got = take_from_ring(q.record, buf->record, buf->frames * rec_fb);
        buf->record_frames = static_cast<uint32_t>(got / rec_fb);
    } else if (buf->record != nullptr) {
        buf->record_frames = 0;
    }
    return 0;
}

int rtp_ses_dev_select_mode(RTP_SES_DEV_OBJ* dev, uint8_t mode) {
    if (dev == nullptr) {
        return -1;
    }
    RTP_SES_DEV_WORKSPACE* ws = nullptr;
    {
        RtpSesDevLockGuard guard(dev->lock);
        ws = dev->workspace;
    }
    if (ws == nullptr) {
        return -1;
    }
    RTP_SES_DEV_QUEUE& q = ws->queue;
    std::lock_guard<std::mutex> serial(q.select_mutex);
    std::thread stopped;
    {
        RtpSesDevLockGuard guard(dev->lock);
        if (ws->mode == mode) {
            return 0;
        }
        if (mode == 1) {
            if (q.thread_running == 0) {
                q.thread_stop = 0;
                q.reset_rings();
                q.worker = std::thread(process_thread, dev, ws);
                q.thread_running = 1;
            }
            rtp_ses_dev_set_queue_mode(dev, false);
            ws->mode = 1;
            return 0;
        }
        if (q.thread_running != 0) {
            q.thread_stop = 1;
            q.wakes.fetch_add(1, std::memory_order_release);
            q.wakes.notify_all();
            stopped = std::move(q.worker);
        }
        // Direct mode while the worker winds down: always complete, and its callbacks take the lock.
        ws->mode = 0;
    }
    // The worker takes the session lock around each processing step: join it without holding that.
    if (stopped.joinable()) {
        stopped.join();
    }
    RtpSesDevLockGuard guard(dev->lock);
    if (q.thread_running != 0) {
        q.reset_rings();
        q.thread_running = 0;
    }
    rtp_ses_dev_set_queue_mode(dev, mode == 2);
    ws->mode = mode;
    return 0;
}
