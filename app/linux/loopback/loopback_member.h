#pragma once

// One member of the loopback room: its engine instance, account and room client, and what the engine
// reported to it.

#include <rtp_ses.h>

#include <TestAccount.h>
#include <TestRoomService.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::Loopback {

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
    std::vector<RTP_SES_RECVBUFSETTING> recvbuf_updates;
    int32_t recording_error = 0;    // the last code, 0 for none
    uint32_t recvbuf_floor_ms = 0;  // set before the engine may call back; read on the engine thread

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

struct LoopbackMember {
    std::string name;  // "member 1"
    std::string client_id;
    std::string user_id;
    std::shared_ptr<TestRoom::TestAccount> account;
    std::shared_ptr<IVTRoom> room;
    RTP_SES_CTX handle{};
    MemberReports reports;
};

}  // namespace VELTRANO::Loopback
