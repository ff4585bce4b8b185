#pragma once
/* A room client for the chat tests: it reaches no room service. Each chat send is recorded as it starts
 * and as it returns, can be held until the test lets it return, and can be made to throw. Every other
 * command answers false. Any thread. */

#include <VTRoomDelegate.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrano_test {

class ScriptedChatRoom final : public VELTRANO::VTRoomDelegate {
public:
    /** What a send does when its payload contains the key of `faults`. */
    enum class Fault { standardException, otherException };

    /** From now on each send waits until `release` lets it return. */
    void holdSends() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = true;
    }
    /** Lets one more held send return (the one in flight, or the next). */
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }
    /** Sends return at once from now on, held ones too. */
    void releaseAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    /** A send whose payload contains `marker` ends with `fault` instead of answering. */
    void failWhenPayloadHolds(const std::string& marker, Fault fault) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.push_back({marker, fault});
    }
    /** Adds a line to the journal the sends write into, in the same order. */
    void note(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_journal.push_back(line);
        m_changed.notify_all();
    }

    /** Waits (generously bounded) until `count` sends have started. */
    bool waitForStarted(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_sent.size() >= count; });
    }
    /** Waits (generously bounded) until the journal holds `line`. */
    bool waitForNote(const std::string& line) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const std::string& written : m_journal) {
                if (written == line) {
                    return true;
                }
            }
            return false;
        });
    }

    /** Every send's argument, in the order they started. */
    std::vector<VELTRANO::roomChatMessage> sent() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    /** "start <n>" and "end <n>" for the n-th send (from 0), with the notes, in the order they happened. */
    std::vector<std::string> journal() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_journal;
    }
    /** Whether a send started while another was still in flight. */
    bool overlapped() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_overlapped;
    }

    bool sendChatMessage(const VELTRANO::roomChatMessage& message) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        const size_t number = m_sent.size();
        m_overlapped = m_overlapped || m_in_flight;
        m_in_flight = true;
        m_sent.push_back(message);
        m_journal.push_back("start " + std::to_string(number));
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_holding || m_released > m_returned; });
        ++m_returned;
        m_in_flight = false;
        m_journal.push_back("end " + std::to_string(number));
        m_changed.notify_all();
        for (const auto& [marker, fault] : m_faults) {
            if (message.message.find(marker) == std::string::npos) {
                continue;
            }
            if (fault == Fault::standardException) {
                throw std::runtime_error("service went away");
            }
            throw 17;
        }
        return true;
    }

    bool createRoom(const roomCreateParam& /*param*/) override { return false; }
    bool setRoomState(const roomStateParam& /*param*/) override { return false; }
    bool enterRoom(const roomEnterParam& /*param*/) override { return false; }
    bool setRoomAttribute(const VELTRANO::roomInfo& /*room*/) override { return false; }
    bool leaveRooom(const std::string& /*roomId*/, bool /*forceRequest*/) override { return false; }
    bool destroyRoom(const roomDestroyParam& /*param*/) override { return false; }
    bool setRecState(const VELTRANO::roomRecStateInfo& /*state*/) override { return false; }
    bool ejectMember(const ejectParam& /*param*/) override { return false; }
    bool sendUserMessage(const VELTRANO::roomUserMessage& /*message*/) override { return false; }
    bool requestConnection(const std::string& /*partnerClientId*/, const std::string& /*roomId*/,
                           const std::string& /*connectionRequestType*/) override {
        return false;
    }
    bool addRoomEventReceiver(const VELTRANO::RoomEventReceiver& /*receiver*/, void* /*owner*/) override {
        return false;
    }
    bool delRoomEventReceiver(const VELTRANO::RoomEventReceiver& /*receiver*/) override { return false; }
    bool restoreConnection() override { return false; }

private:
    struct FaultRule {
        std::string marker;
        Fault fault;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    size_t m_released = 0;
    size_t m_returned = 0;
    bool m_in_flight = false;
    bool m_overlapped = false;
    std::vector<FaultRule> m_faults;
    std::vector<VELTRANO::roomChatMessage> m_sent;
    std::vector<std::string> m_journal;
};

}  // namespace veltrano_test
