/*
 * Starts tasks and has them report on themselves, to check entry, scheduling policy, stack size
 * and exit. The test thread passes a TaskReport to the task, waits for its promise, and then
 * deletes the task, which joins the thread. Reports live on the test thread's stack, so the join
 * has to come before they go out of scope.
 */
#include "rtp_md.h"

#include "rtp_md_test_wait.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <atomic>
#include <climits>
#include <future>

namespace {

using rtp_md_test::finishesInTime;

// What a task saw of itself, reported back to the test thread.
struct TaskReport {
    std::promise<void> ran;
    int policy = -1;
    size_t stack_size_bytes = 0;
    bool passed_exit = false;
};

void reportSelf(TaskReport* report) {
    sched_param param{};
    pthread_getschedparam(pthread_self(), &report->policy, &param);
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &report->stack_size_bytes);
        pthread_attr_destroy(&attr);
    }
    // Fulfilled last, so that policy and stack size are already written when the waiting thread
    // wakes.
    report->ran.set_value();
}

void reportingEntry(void* arg) {
    reportSelf(static_cast<TaskReport*>(arg));
}

std::atomic<int> g_plain_entry_runs{0};
void plainEntry() {
    g_plain_entry_runs.fetch_add(1);
}

void exitingEntry(void* arg) {
    auto* report = static_cast<TaskReport*>(arg);
    // Must come before the exit call, since nothing after that call runs. The test reads
    // passed_exit only after the join, when a late write would be visible.
    report->ran.set_value();
    rtp_md_exit_task();
    report->passed_exit = true;  // never reached
}

TaskReport runReportingTask(int32_t priority, size_t stack_size_bytes) {
    TaskReport report;
    std::future<void> ran = report.ran.get_future();
    RTP_MD_TASK task = nullptr;
    EXPECT_EQ(rtp_md_create_task_ex(&task, reportingEntry, priority, stack_size_bytes, &report), RTP_MD_OK);
    EXPECT_TRUE(finishesInTime(ran));
    // Joins the task while report is still in place; only then may it be returned.
    EXPECT_EQ(rtp_md_delete_task(task), RTP_MD_OK);
    return report;
}

TEST(RtpMdTask, PlainEntryRunsAndIsJoinedByDelete) {
    // Reset so that the count of 1 also holds when the test is repeated in one process.
    g_plain_entry_runs = 0;
    RTP_MD_TASK task = nullptr;
    ASSERT_EQ(rtp_md_create_task(&task, plainEntry, 0, 0), RTP_MD_OK);
    ASSERT_NE(task, nullptr);
    // delete joins, so the entry has run once it returns.
    EXPECT_EQ(rtp_md_delete_task(task), RTP_MD_OK);
    EXPECT_EQ(g_plain_entry_runs.load(), 1);
}

TEST(RtpMdTask, PriorityZeroKeepsDefaultPolicy) {
    const TaskReport report = runReportingTask(0, 0);
    EXPECT_EQ(report.policy, SCHED_OTHER);
}

TEST(RtpMdTask, RefusedRealTimePriorityStillRuns) {
    // A priority above the FIFO maximum is refused by every system, privileged or not.
    const int32_t impossible = sched_get_priority_max(SCHED_FIFO) + 1;
    const TaskReport refused = runReportingTask(impossible, 0);
    EXPECT_EQ(refused.policy, SCHED_OTHER);

    // Priority 46 is granted only with the privilege; the task runs either way.
    const TaskReport maybe = runReportingTask(46, 0);
    EXPECT_TRUE(maybe.policy == SCHED_FIFO || maybe.policy == SCHED_OTHER) << maybe.policy;
}

TEST(RtpMdTask, StackSizeIsRaisedToTheSystemMinimum) {
    // One byte is far below what a thread can be created with, so passing the value on unchanged
    // would make creation fail.
    const TaskReport tiny = runReportingTask(0, 1);
    EXPECT_GE(tiny.stack_size_bytes, static_cast<size_t>(PTHREAD_STACK_MIN));

    const size_t eight_mib = 8u * 1024u * 1024u;
    const TaskReport large = runReportingTask(0, eight_mib);
    EXPECT_GE(large.stack_size_bytes, eight_mib);
}

TEST(RtpMdTask, ExitTaskEndsTheThreadWhichIsStillJoined) {
    TaskReport report;
    std::future<void> ran = report.ran.get_future();
    RTP_MD_TASK task = nullptr;
    ASSERT_EQ(rtp_md_create_task_ex(&task, exitingEntry, 0, 0, &report), RTP_MD_OK);
    EXPECT_TRUE(finishesInTime(ran));
    EXPECT_EQ(rtp_md_delete_task(task), RTP_MD_OK);
    EXPECT_FALSE(report.passed_exit);
}

TEST(RtpMdTask, BadArgumentsStartNothing) {
    RTP_MD_TASK task = nullptr;
    EXPECT_EQ(rtp_md_create_task(nullptr, plainEntry, 0, 0), RTP_MD_ERR_BADPARAM);
    EXPECT_EQ(rtp_md_create_task(&task, nullptr, 0, 0), RTP_MD_ERR_BADPARAM);
    EXPECT_EQ(rtp_md_create_task_ex(&task, nullptr, 0, 0, nullptr), RTP_MD_ERR_BADPARAM);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(rtp_md_delete_task(nullptr), RTP_MD_ERR_BADPARAM);
}

}  // namespace
