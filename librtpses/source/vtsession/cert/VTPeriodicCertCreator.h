#pragma once

#include "IVTCertCommonNameProvider.h"
#include "VTCertCreateInfo.h"
#include "VTCertificate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO::Cert {

/**
 * Keeps a set of numCerts fresh self-signed certificates ready and replaces the whole set every
 * interval seconds on its own worker thread, so that entering a room only copies ready certificates.
 * The common name comes from the provider (held weakly); while it has none, nothing is made.
 */
class VTPeriodicCertCreator final {
public:
    /** What the engine runs it with: two certificates, renewed every 300 s. */
    static constexpr uint32_t kSystemIntervalSeconds = 300;
    static constexpr uint32_t kSystemNumCerts = 2;
    static constexpr std::chrono::milliseconds kDefaultFirstSetWait{15000};

    /**
     * Starts the worker at once. keyBits is for tests only (the system uses 4096).
     * Throws std::system_error when the thread cannot be started.
     */
    VTPeriodicCertCreator(std::shared_ptr<IVTCertCommonNameProvider> provider, uint32_t intervalSeconds,
                          uint32_t numCerts, uint32_t keyBits = kCertRsaKeyBits);
    /** Stops the worker and waits for it; a certificate being made is finished first. */
    ~VTPeriodicCertCreator();
    VTPeriodicCertCreator(const VTPeriodicCertCreator&) = delete;
    VTPeriodicCertCreator& operator=(const VTPeriodicCertCreator&) = delete;
    VTPeriodicCertCreator(VTPeriodicCertCreator&&) = delete;
    VTPeriodicCertCreator& operator=(VTPeriodicCertCreator&&) = delete;

    /**
     * Replaces certs with a copy of the current set. Before the first set exists it waits for it, at most
     * maxWait (15 s in the system); after that the copy may be empty: the caller checks the count.
     * Any thread; blocks only for that wait.
     */
    void getCurrentCerts(std::vector<VTCertificate>& certs,
                         std::chrono::milliseconds maxWait = kDefaultFirstSetWait);

    /** True once the first complete set exists; never reset. */
    bool isReady() const { return m_ready.load(); }

    /** Decimal microseconds since 1970 on the system clock: extra input for the key generator. */
    static std::string make_cert_entropy();

private:
    void run();
    bool waitForWakeUp(std::chrono::milliseconds limit);

    const uint32_t m_intervalSeconds;
    const uint32_t m_numCerts;
    const uint32_t m_keyBits;
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_ready{false};
    std::vector<VTCertificate> m_currentCerts;
    std::counting_semaphore<> m_wakeUp{0};
    std::mutex m_setLock;
    std::condition_variable m_readyChanged;
    std::weak_ptr<IVTCertCommonNameProvider> m_provider;
    std::thread m_worker;  // last: starts once everything above exists
};

}  // namespace VELTRANO::Cert
