#pragma once

// What the engine reports to one member program's instance: join results, added partners, receive
// buffer updates and recording errors, collected for the program's thread.

#include "doorbell.h"

#include <rtp_ses.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VELTRANO::MemberWiring {

/** What the engine told one member; written on the engine thread, read by the program's thread. */
struct MemberReports {
    struct Added {
        rtp_ses::MemberID member;
        RTP_SES_ADD_MEMBER_INFO info;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> join_results;
    std::vector<Added> added;
    std::vector<rtp_ses::MemberID> removed;  // partners the engine removed
    std::vector<int32_t> left_join_ids;      // joins the engine ended by itself (restore given up, removed)
    std::vector<RTP_SES_RECVBUFSETTING> recvbuf_updates;
    int32_t recording_error = 0;    // the last code, 0 for none
    uint32_t recvbuf_floor_ms = 0;  // set before the engine may call back; read on the engine thread
    Doorbell* doorbell = nullptr;   // rung after every report when set; set before the engine may call back

    /** The callback table whose user pointer is this record. */
    RTP_SES_NOTIFYFUNCS table() const;

    /** Waits until `list` holds an entry and copies the first into *out; false when the deadline
     *  passed first. */
    template <typename T>
    bool waitForFirst(std::vector<T> MemberReports::*list, T* out, std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, deadline, [&] { return !(this->*list).empty(); })) {
            return false;
        }
        *out = (this->*list).front();
        return true;
    }
};

}  // namespace VELTRANO::MemberWiring
