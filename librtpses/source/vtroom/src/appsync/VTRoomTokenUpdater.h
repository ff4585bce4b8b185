#pragma once

#include <Broadcaster.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VELTRANO {

/**
 * Process-wide rendezvous with the account for a fresh access token: posts the refresh request on the
 * main broadcaster and waits for the login result.
 */
class IVTRoomTokenUpdater {
public:
    virtual ~IVTRoomTokenUpdater() = default;

    /**
     * Asks for a refreshed token (unless a refresh is already pending) and blocks until the account
     * reports one or the updater's time-out passes. True when a refresh was reported within the time-out.
     * Any thread; every caller waiting when the report comes is answered true.
     */
    virtual bool updateTokenSync() = 0;

    /** The one updater of the process, made on the first call with `timeout_ms`; later arguments are
     *  ignored. Any thread. */
    static std::shared_ptr<IVTRoomTokenUpdater> getSingletonInstance(uint32_t timeout_ms);

protected:
    IVTRoomTokenUpdater() = default;
    IVTRoomTokenUpdater(const IVTRoomTokenUpdater&) = default;
    IVTRoomTokenUpdater& operator=(const IVTRoomTokenUpdater&) = default;
    IVTRoomTokenUpdater(IVTRoomTokenUpdater&&) = default;
    IVTRoomTokenUpdater& operator=(IVTRoomTokenUpdater&&) = default;
};

/**
 * The updater. A refresh round has a generation number: each login result that arrives while a round
 * is pending ends that round, and every waiter of the round (the one that asked and the ones that joined)
 * sees its end, whatever order they wake in. All state is under one mutex; the refresh request is posted
 * after the mutex is released, since the account's handler runs at once on the posting thread and may
 * report on it.
 */
class VTRoomTokenUpdater final : public IVTRoomTokenUpdater,
                                 public std::enable_shared_from_this<VTRoomTokenUpdater> {
public:
    /** The time-out that the room client's callers use. */
    static constexpr uint32_t kDefaultTimeoutMs = 8500;

    /** Prefer getSingletonInstance; public for tests that need an updater of their own. */
    static std::shared_ptr<VTRoomTokenUpdater> create(uint32_t timeout_ms,
                                                      const std::shared_ptr<Broadcaster>& broadcaster);

    ~VTRoomTokenUpdater() override = default;
    VTRoomTokenUpdater(const VTRoomTokenUpdater&) = delete;
    VTRoomTokenUpdater& operator=(const VTRoomTokenUpdater&) = delete;
    VTRoomTokenUpdater(VTRoomTokenUpdater&&) = delete;
    VTRoomTokenUpdater& operator=(VTRoomTokenUpdater&&) = delete;

    bool updateTokenSync() override;

    uint32_t timeoutMs() const { return m_timeout_ms; }

    /** How many callers are in updateTokenSync now (diagnostics and tests). */
    size_t waiters();

private:
    VTRoomTokenUpdater(uint32_t timeout_ms, std::shared_ptr<Broadcaster> broadcaster)
        : m_timeout_ms(timeout_ms), m_broadcaster(std::move(broadcaster)) {}

    void onLoginResult();

    std::condition_variable m_condition;
    std::mutex m_mutex;
    const uint32_t m_timeout_ms;
    const std::shared_ptr<Broadcaster> m_broadcaster;
    bool m_pending = false;           // a refresh was asked for and not yet reported
    uint64_t m_completed_rounds = 0;  // rounds ended by a login result
    size_t m_waiters = 0;
};

}  // namespace VELTRANO
