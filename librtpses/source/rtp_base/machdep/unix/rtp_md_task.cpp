/*
 * Runs each task on a joinable pthread whose settings live in a heap record. start_task fills the
 * record and hands it to the new thread; task_main reads it, applies the priority and calls the
 * entry function. The record doubles as the handle, so it is freed only after a join, or at once
 * when no thread could be started.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <pthread.h>
#include <sched.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

uint32_t map_thread_error(int error) {
    switch (error) {
        case ENOMEM:
            return RTP_MD_ERR_NORESOURCE;
        case EINVAL:
            return RTP_MD_ERR_BADPARAM;
        default:
            return RTP_MD_ERR_FAIL;
    }
}

void* task_main(void* arg) {
    auto* task = static_cast<RTP_MD_TASK_REC*>(arg);
    // With cancellation disabled, pthread_cancel cannot end the entry function midway.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    if (task->priority > 0) {
        // Applied from inside the thread, so a refusal cannot make its creation fail.
        sched_param param{};
        param.sched_priority = task->priority;
        // Without the privilege the thread keeps the default policy and still runs.
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    // The create functions each pass one of the two pointers and leave the other null.
    if (task->entry != nullptr) {
        task->entry();
    } else {
        task->entry_ex(task->arg);
    }
    return nullptr;
}

uint32_t start_task(RTP_MD_TASK* task, RTP_MD_TASK_FUNC entry, RTP_MD_TASK_FUNC_EX entry_ex, int32_t priority,
                    size_t stack_size_bytes, void* arg) {
    if (task == nullptr || (entry == nullptr && entry_ex == nullptr)) {
        return RTP_MD_ERR_BADPARAM;
    }
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error != 0) {
        return error == ENOMEM ? RTP_MD_ERR_NORESOURCE : RTP_MD_ERR_FAIL;
    }
    auto* record = static_cast<RTP_MD_TASK_REC*>(calloc(1, sizeof(RTP_MD_TASK_REC)));
    if (record == nullptr) {
        pthread_attr_destroy(&attr);
        return RTP_MD_ERR_NORESOURCE;
    }
    record->priority = priority;
    record->entry = entry;
    record->arg = arg;
    record->entry_ex = entry_ex;
    if (stack_size_bytes != 0) {
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        // pthread_attr_setstacksize rejects a size below the minimum, so a request of 1 byte is
        // raised to it.
        error = pthread_attr_setstacksize(&attr, stack_size_bytes > minimum ? stack_size_bytes : minimum);
    }
    // error is still 0 from pthread_attr_init when no stack size was asked for.
    if (error == 0) {
        // The record must be filled in by now, because the thread may run before pthread_create
        // returns.
        error = pthread_create(&record->thread, &attr, task_main, record);
    }
    pthread_attr_destroy(&attr);
    if (error != 0) {
        free(record);
        return map_thread_error(error);
    }
    *task = record;
    return RTP_MD_OK;
}

}  // namespace

uint32_t rtp_md_create_task(RTP_MD_TASK* task, RTP_MD_TASK_FUNC entry, int32_t priority,
                            size_t stack_size_bytes) {
    return start_task(task, entry, nullptr, priority, stack_size_bytes, nullptr);
}

uint32_t rtp_md_create_task_ex(RTP_MD_TASK* task, RTP_MD_TASK_FUNC_EX entry, int32_t priority,
                               size_t stack_size_bytes, void* arg) {
    return start_task(task, nullptr, entry, priority, stack_size_bytes, arg);
}

uint32_t rtp_md_delete_task(RTP_MD_TASK task) {
    if (task == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    if (pthread_join(task->thread, nullptr) != 0) {
        return RTP_MD_ERR_FAIL;
    }
    free(task);
    return RTP_MD_OK;
}

void rtp_md_exit_task(void) {
    pthread_exit(nullptr);
}
