#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace VELTRANO {

/**
 * What the token updater needs of the application's notification bus: the refresh request posted, the
 * login results heard. The room client declares it so that it never names the bus; the core implements
 * it over its broadcaster (`BroadcasterRoomTokenBus`) and hands it in.
 */
class IVTRoomTokenBus {
public:
    virtual ~IVTRoomTokenBus() = default;

    /** Asks the account for a token refresh. The account may answer at once, on the calling thread.
     *  Any thread; never blocks beyond the account's own handler. */
    virtual void postRefreshRequest() = 0;

    /** Calls `on_result` for every login result as long as `owner` lives. Any thread. */
    virtual void subscribeLoginResult(const std::weak_ptr<const void>& owner,
                                      std::function<void()> on_result) = 0;

protected:
    IVTRoomTokenBus() = default;
    IVTRoomTokenBus(const IVTRoomTokenBus&) = default;
    IVTRoomTokenBus& operator=(const IVTRoomTokenBus&) = default;
    IVTRoomTokenBus(IVTRoomTokenBus&&) = default;
    IVTRoomTokenBus& operator=(IVTRoomTokenBus&&) = default;
};

/**
 * Process-wide rendezvous with the account for a fresh access token: posts the refresh request on the
 * bus it was given and waits for the login result.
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
     *  ignored. It asks through the bus of `setProcessBus`. Any thread. */
    static std::shared_ptr<IVTRoomTokenUpdater> getSingletonInstance(uint32_t timeout_ms);

    /**
     * Gives the process-wide updater the bus it asks through: whoever owns the application's bus (the
     * core, or a program standing in for it) calls this before the room client runs, and may call it
     * again, e.g. with an empty pointer at shut-down. Until a bus is set, `updateTokenSync` of the
     * process-wide updater answers false at once: there is nobody to ask. Any thread.
     */
    static void setProcessBus(std::shared_ptr<IVTRoomTokenBus> bus);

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

    /** Prefer getSingletonInstance; public for tests that need an updater of their own. An empty `bus`
     *  gives an updater that answers false at once until `setBus`. */
    static std::shared_ptr<VTRoomTokenUpdater> create(uint32_t timeout_ms,
                                                      std::shared_ptr<IVTRoomTokenBus> bus);

    ~VTRoomTokenUpdater() override = default;
    VTRoomTokenUpdater(const VTRoomTokenUpdater&) = delete;
    VTRoomTokenUpdater& operator=(const VTRoomTokenUpdater&) = delete;
    VTRoomTokenUpdater(VTRoomTokenUpdater&&) = delete;
    VTRoomTokenUpdater& operator=(VTRoomTokenUpdater&&) = delete;

    bool updateTokenSync() override;

    /** Asks through `bus` from now on and hears its login results (an empty pointer: asks nobody).
     *  Login results of a bus given earlier still end a round. Any thread. */
    void setBus(std::shared_ptr<IVTRoomTokenBus> bus);

    uint32_t timeoutMs() const { return m_timeout_ms; }

    /** How many callers are in updateTokenSync now (diagnostics and tests). */
    size_t waiters();

private:
    explicit VTRoomTokenUpdater(uint32_t timeout_ms) : m_timeout_ms(timeout_ms) {}

    void onLoginResult();

    std::condition_variable m_condition;
    std::mutex m_mutex;
    const uint32_t m_timeout_ms;
    std::shared_ptr<IVTRoomTokenBus> m_bus;
    bool m_pending = false;           // a refresh was asked for and not yet reported
    uint64_t m_completed_rounds = 0;  // rounds ended by a login result
    size_t m_waiters = 0;
};

}  // namespace VELTRANO
