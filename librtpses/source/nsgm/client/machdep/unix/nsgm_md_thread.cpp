#include "nsgm_md.h"

#include <rtp_md_internal.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

constexpr size_t kStackBytes = 8u * 1024u * 1024u;
constexpr int kNameAttempts = 5;

struct WaitObject {
    sem_t* sem = nullptr;
    bool in_use = false;
};

struct Layer {
    bool started = false;
    pthread_t thread{};
    std::atomic<bool> thread_known{false};
    int pipe_fd[2] = {-1, -1};
    WaitObject wobj[NSGM_MD_WAIT_OBJECTS];
    nsgm_md_main_func main = nullptr;
};

Layer g_layer;
std::mutex g_module_mutex;
std::mutex g_wobj_mutex;
uint32_t g_next_name_id = 0;

// Names differ from the RTP layer's ("/RTPC.") but follow the same sequence; each name is unlinked at
// once, so the semaphore stays private to this process.
sem_t* open_wait_semaphore() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (g_next_name_id == 0) {
            timeval now{};
            gettimeofday(&now, nullptr);
            g_next_name_id =
                rtp_md_sem_seed(static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec),
                                static_cast<uint32_t>(getpid()));
        }
        const uint32_t id = g_next_name_id;
        g_next_name_id = rtp_md_sem_next_id(id);
        char name[32];
        snprintf(name, sizeof name, "/NSGM.%08X", id);
        sem_t* sem = sem_open(name, O_CREAT | O_EXCL, 0700, 0);
        if (sem == SEM_FAILED) {
            continue;
        }
        sem_unlink(name);
        return sem;
    }
    return nullptr;
}

void release_all() {
    for (auto& object : g_layer.wobj) {
        if (object.sem != nullptr) {
            sem_close(object.sem);
            object.sem = nullptr;
        }
        object.in_use = false;
    }
    for (int& fd : g_layer.pipe_fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void* thread_entry(void*) {
    int old_state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
    g_layer.main();
    return nullptr;
}

}  // namespace

uint32_t nsgm_md_init(nsgm_md_main_func main) {
    if (g_layer.started) {
        return NSGM_ERR_FAILED;
    }
    if (main == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    for (auto& object : g_layer.wobj) {
        object.sem = open_wait_semaphore();
        if (object.sem == nullptr) {
            release_all();
            return NSGM_ERR_RESOURCES;
        }
    }
    if (pipe2(g_layer.pipe_fd, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_layer.pipe_fd[0] = g_layer.pipe_fd[1] = -1;
        release_all();
        return NSGM_ERR_RESOURCES;
    }
    g_layer.main = main;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        release_all();
        return NSGM_ERR_RESOURCES;
    }
    if (pthread_attr_setstacksize(&attr, kStackBytes) != 0) {
        pthread_attr_destroy(&attr);
        release_all();
        return NSGM_ERR_BAD_ARGUMENT;
    }
    const int created = pthread_create(&g_layer.thread, &attr, thread_entry, nullptr);
    pthread_attr_destroy(&attr);
    if (created != 0) {
        release_all();
        return created == EAGAIN ? NSGM_ERR_RESOURCES : NSGM_ERR_FAILED;
    }
    g_layer.thread_known.store(true);
    g_layer.started = true;
    return 0;
}

void nsgm_md_final(void) {
    if (!g_layer.started) {
        return;
    }
    pthread_join(g_layer.thread, nullptr);
    g_layer.thread_known.store(false);
    std::lock_guard<std::mutex> lock(g_wobj_mutex);
    release_all();
    g_layer.started = false;
}

void nsgm_md_lock(void) {
    g_module_mutex.lock();
}

void nsgm_md_unlock(void) {
    g_module_mutex.unlock();
}

void nsgm_md_main_sleep(int32_t milliseconds) {
    pollfd fd{g_layer.pipe_fd[0], POLLIN, 0};
    if (::poll(&fd, 1, milliseconds < 0 ? -1 : milliseconds) > 0 && (fd.revents & POLLIN) != 0) {
        char byte = 0;
        (void)!::read(g_layer.pipe_fd[0], &byte, 1);
    }
}

void nsgm_md_main_wakeup(void) {
    const char byte = 'w';
    // A full pipe already holds a wake-up; the non-blocking write then fails harmlessly.
    (void)!::write(g_layer.pipe_fd[1], &byte, 1);
}

bool nsgm_md_is_main_thread(void) {
    return g_layer.thread_known.load() && pthread_equal(pthread_self(), g_layer.thread) != 0;
}

uint32_t nsgm_md_wobj_get(void) {
    std::lock_guard<std::mutex> lock(g_wobj_mutex);
    for (uint32_t i = 0; i < NSGM_MD_WAIT_OBJECTS; ++i) {
        WaitObject& object = g_layer.wobj[i];
        if (object.sem != nullptr && !object.in_use) {
            while (sem_trywait(object.sem) == 0) {
            }
            object.in_use = true;
            return i;
        }
    }
    return NSGM_MD_NO_WAIT_OBJECT;
}

void nsgm_md_wobj_free(uint32_t wobj) {
    std::lock_guard<std::mutex> lock(g_wobj_mutex);
    if (wobj < NSGM_MD_WAIT_OBJECTS) {
        g_layer.wobj[wobj].in_use = false;
    }
}

uint32_t nsgm_md_wobj_wait(uint32_t wobj) {
    if (wobj >= NSGM_MD_WAIT_OBJECTS || g_layer.wobj[wobj].sem == nullptr) {
        return NSGM_ERR_FAILED;
    }
    return rtp_md_sem_wait_restarting(g_layer.wobj[wobj].sem) == 0 ? NSGM_OK : NSGM_ERR_FAILED;
}

void nsgm_md_wobj_signal(uint32_t wobj) {
    if (wobj < NSGM_MD_WAIT_OBJECTS && g_layer.wobj[wobj].sem != nullptr) {
        sem_post(g_layer.wobj[wobj].sem);
    }
}

uint32_t nsgm_md_wobj_in_use(void) {
    std::lock_guard<std::mutex> lock(g_wobj_mutex);
    uint32_t count = 0;
    for (const auto& object : g_layer.wobj) {
        count += object.in_use ? 1u : 0u;
    }
    return count;
}
