#include "platform_audio.h"
#include "platform_audio_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
// Falling this many cycles behind moves the schedule to now instead of catching up: a burst of cycles
// would render faster than a peer's packets arrive, as no device would.
constexpr uint64_t kResyncCycles = 2;
// Asked for, not required: without the right to it the thread keeps the normal policy.
constexpr int kFifoPriority = 47;

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

void sleepUntilNs(int64_t deadline_ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline_ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(deadline_ns % kNsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

bool portIsComplete(const PLATFORM_AUDIO_ENGINE_PORT& port) {
    return port.set_capture_format != nullptr && port.set_render_format != nullptr &&
           port.set_record_format != nullptr && port.capture != nullptr && port.render != nullptr;
}

}  // namespace

struct PLATFORM_AUDIO_DRIVER {
    PLATFORM_AUDIO_PRM prm{};
    std::vector<double> capture;  // interleaved stereo, one cycle
    std::vector<double> main;     // interleaved stereo, one cycle
    std::vector<int16_t> record;  // interleaved stereo, one cycle
    std::atomic<bool> stop_requested{false};
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> late_cycles{0};
    std::atomic<uint64_t> resyncs{0};
    std::atomic<uint64_t> engine_failures{0};
    std::atomic<uint64_t> max_lateness_us{0};
    std::thread thread;

    void setFormats() {
        const RTP_SES_DEV_AUDIO_FORMAT device{prm.rate_hz, PLATFORM_AUDIO_CHANNELS, RTP_SES_DEV_PCM_FLOAT64};
        for (uint32_t s = 0; s < prm.stream_count; ++s) {
            const PLATFORM_AUDIO_ENGINE_PORT& port = prm.streams[s].port;
            RTP_AUD_FMT record_fmt{prm.rate_hz, PLATFORM_AUDIO_CHANNELS, 16};
            if (port.set_period != nullptr) {
                port.set_period(port.engine, prm.frames);
            }
            port.set_capture_format(port.engine, device);
            port.set_render_format(port.engine, device);
            port.set_record_format(port.engine, &record_fmt);
        }
    }

    void runStream(const PLATFORM_AUDIO_STREAM& stream) {
        const uint32_t frames = prm.frames;
        if (stream.source != nullptr) {
            stream.source->read(capture.data(), frames);
        } else {
            std::fill(capture.begin(), capture.end(), 0.0);
        }
        const PLATFORM_AUDIO_ENGINE_PORT& port = stream.port;
        if (port.capture(port.engine, reinterpret_cast<const unsigned char*>(capture.data()), frames) != 0) {
            engine_failures.fetch_add(1, std::memory_order_relaxed);
        }
        RTP_SES_DEV_RENDER_BUF buf{};
        buf.main = reinterpret_cast<unsigned char*>(main.data());
        buf.record =
            port.hand_over_record != nullptr ? reinterpret_cast<unsigned char*>(record.data()) : nullptr;
        buf.frames = frames;
        buf.record_frames = 0;
        if (port.render(port.engine, &buf) != 0) {
            engine_failures.fetch_add(1, std::memory_order_relaxed);
            std::fill(main.begin(), main.end(), 0.0);
            buf.record_frames = 0;
        }
        if (stream.sink != nullptr) {
            stream.sink->write(main.data(), frames);
        }
        if (port.hand_over_record != nullptr) {
            const uint32_t record_frames = buf.record_frames <= frames ? buf.record_frames : frames;
            // The recorder takes every cycle's block; it drops what it cannot queue.
            port.hand_over_record(record.data(), record_frames * PLATFORM_AUDIO_CHANNELS * sizeof(int16_t));
        }
    }

    void noteLateness(int64_t late_ns) {
        const auto late_us = static_cast<uint64_t>(late_ns / 1000);
        uint64_t seen = max_lateness_us.load(std::memory_order_relaxed);
        while (late_us > seen && !max_lateness_us.compare_exchange_weak(seen, late_us)) {
        }
    }

    void main_loop() {
        sched_param param{};
        param.sched_priority = kFifoPriority;
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        setFormats();
        // Deadlines come from the cycle count, not from the previous wake-up, so rounding never drifts.
        const int64_t period_ns = int64_t{prm.frames} * kNsPerSecond / prm.rate_hz;
        int64_t base_ns = nowNs();
        uint64_t scheduled = 0;  // cycles since base_ns
        while (!stop_requested.load(std::memory_order_acquire)) {
            const int64_t deadline_ns =
                base_ns + static_cast<int64_t>(scheduled * prm.frames * uint64_t{kNsPerSecond} / prm.rate_hz);
            const int64_t now = nowNs();
            if (now < deadline_ns) {
                sleepUntilNs(deadline_ns);
            } else {
                const int64_t late_ns = now - deadline_ns;
                noteLateness(late_ns);
                if (late_ns >= period_ns) {
                    late_cycles.fetch_add(1, std::memory_order_relaxed);
                }
                if (late_ns >= static_cast<int64_t>(kResyncCycles) * period_ns) {
                    resyncs.fetch_add(1, std::memory_order_relaxed);
                    base_ns = now;
                    scheduled = 0;
                }
            }
            if (stop_requested.load(std::memory_order_acquire)) {
                break;
            }
            for (uint32_t s = 0; s < prm.stream_count; ++s) {
                runStream(prm.streams[s]);
            }
            ++scheduled;
            cycles.fetch_add(1, std::memory_order_relaxed);
            platform_audio_PublishInterval(prm.rate_hz, prm.frames);
        }
        platform_audio_PublishInterval(prm.rate_hz, 0);
    }
};

PLATFORM_AUDIO_PRM platform_audio_ParamDefault(void) {
    PLATFORM_AUDIO_PRM prm{};
    prm.rate_hz = 48000;
    prm.frames = 128;
    prm.stream_count = 0;
    return prm;
}

uint32_t platform_audio_Start(const PLATFORM_AUDIO_PRM& prm, PLATFORM_AUDIO_DRIVER** out) {
    if (out == nullptr || (prm.rate_hz != 44100 && prm.rate_hz != 48000) || prm.frames == 0 ||
        prm.frames > PLATFORM_AUDIO_MAX_FRAMES || prm.stream_count == 0 ||
        prm.stream_count > PLATFORM_AUDIO_MAX_STREAMS) {
        return PLATFORM_AUDIO_ERR_BADPARAM;
    }
    for (uint32_t s = 0; s < prm.stream_count; ++s) {
        if (!portIsComplete(prm.streams[s].port)) {
            return PLATFORM_AUDIO_ERR_BADPARAM;
        }
    }
    auto* driver = new (std::nothrow) PLATFORM_AUDIO_DRIVER;
    if (driver == nullptr) {
        return PLATFORM_AUDIO_ERR_NORESOURCE;
    }
    try {
        driver->prm = prm;
        const size_t samples = size_t{prm.frames} * PLATFORM_AUDIO_CHANNELS;
        driver->capture.assign(samples, 0.0);
        driver->main.assign(samples, 0.0);
        driver->record.assign(samples, 0);
        driver->thread = std::thread([driver] { driver->main_loop(); });
    } catch (...) {
        delete driver;
        return PLATFORM_AUDIO_ERR_NORESOURCE;
    }
    *out = driver;
    return PLATFORM_AUDIO_OK;
}

void platform_audio_Stop(PLATFORM_AUDIO_DRIVER* driver) {
    if (driver == nullptr) {
        return;
    }
    driver->stop_requested.store(true, std::memory_order_release);
    if (driver->thread.joinable()) {
        driver->thread.join();
    }
    delete driver;
}

uint32_t platform_audio_GetStats(const PLATFORM_AUDIO_DRIVER* driver, PLATFORM_AUDIO_STATS* out) {
    if (driver == nullptr || out == nullptr) {
        return PLATFORM_AUDIO_ERR_BADPARAM;
    }
    out->cycles = driver->cycles.load(std::memory_order_relaxed);
    out->late_cycles = driver->late_cycles.load(std::memory_order_relaxed);
    out->resyncs = driver->resyncs.load(std::memory_order_relaxed);
    out->engine_failures = driver->engine_failures.load(std::memory_order_relaxed);
    out->max_lateness_us = driver->max_lateness_us.load(std::memory_order_relaxed);
    return PLATFORM_AUDIO_OK;
}
