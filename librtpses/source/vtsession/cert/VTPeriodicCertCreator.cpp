/*
 * A worker thread builds a complete certificate set off to the side, swaps it in under a lock,
 * then sleeps until the interval ends or the destructor wakes it. Readers copy the current set
 * under the same lock, so they get one whole set and not a mix of two. Key generation runs without
 * the lock and does not hold readers up.
 */
#include "VTPeriodicCertCreator.h"

#include "IVTCertCreator.h"

#include <vtinternallog.h>

#include <exception>
#include <map>
#include <utility>

namespace VELTRANO::Cert {

namespace {

constexpr std::chrono::milliseconds kCommonNameRetry{500};
const char* const kCountry = "JP";

}  // namespace

VTPeriodicCertCreator::VTPeriodicCertCreator(std::shared_ptr<IVTCertCommonNameProvider> provider,
                                             uint32_t intervalSeconds, uint32_t numCerts, uint32_t keyBits)
    : m_intervalSeconds(intervalSeconds),
      m_numCerts(numCerts),
      m_keyBits(keyBits),
      m_provider(std::move(provider)),
      m_worker([this] { run(); }) {}

VTPeriodicCertCreator::~VTPeriodicCertCreator() {
    // The flag goes first, so that the woken worker sees it. The semaphore keeps the permit, so a
    // release made while the worker is still generating ends its next wait at once.
    m_stopRequest.store(true);
    m_wakeUp.release();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

std::string VTPeriodicCertCreator::make_cert_entropy() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A clock reading 1.5 s after the epoch gives "1500000".
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void VTPeriodicCertCreator::getCurrentCerts(std::vector<VTCertificate>& certs,
                                            std::chrono::milliseconds maxWait) {
    std::unique_lock lock(m_setLock);
    // The flag stays true after the first set, so later calls pass straight through; on timeout
    // the copy below is empty.
    m_readyChanged.wait_for(lock, maxWait, [this] { return m_ready.load(); });
    certs = m_currentCerts;
}

bool VTPeriodicCertCreator::waitForWakeUp(std::chrono::milliseconds limit) {
    (void)m_wakeUp.try_acquire_for(limit);
    return !m_stopRequest.load();
}

void VTPeriodicCertCreator::run() {
    while (!m_stopRequest.load()) {
        auto creator = IVTCertCreator::getInstance();
        VTCertCreateInfo info;
        info.country = kCountry;
        info.keyBits = m_keyBits;

        if (auto provider = m_provider.lock()) {
            info.commonName = provider->getCommonName();
            // Let go before the retry wait, so the worker does not keep the provider alive while
            // it sleeps.
            provider.reset();
            if (info.commonName.empty()) {
                if (!waitForWakeUp(kCommonNameRetry)) {
                    return;
                }
                continue;
            }
        }
        addILog("Cert create get commonName",
                std::map<std::string, std::string>{{"commonName", info.commonName}}, IVTInternalLog::OTHER,
                IVTInternalLog::DEBUG);

        std::vector<VTCertificate> newSet;
        for (uint32_t i = 0; i < m_numCerts; ++i) {
            info.entropy = make_cert_entropy();
            VTCertificate cert;
            if (!creator->createNewCert(cert, info)) {
                break;
            }
            newSet.push_back(std::move(cert));
            if (m_stopRequest.load()) {
                break;
            }
        }

        // A set cut short by a failure or a stop is dropped: with 2 wanted and 1 made, the former
        // set stays current until a later round succeeds.
        if (newSet.size() == m_numCerts) {
            // Copied before newSet is moved away.
            std::string fingerprint0 = newSet.empty() ? std::string() : newSet.front().fingerprint;
            {
                std::lock_guard lock(m_setLock);
                m_currentCerts = std::move(newSet);
                // Set under the lock, so a reader between its check and its wait cannot miss the
                // notification.
                m_ready.store(true);
            }
            m_readyChanged.notify_all();
            if (m_numCerts != 0) {
                addILog("Cert create new Cert",
                        std::map<std::string, std::string>{{"numCerts", std::to_string(m_numCerts)},
                                                           {"fingerprint0", fingerprint0}},
                        IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
            }
        }

        (void)waitForWakeUp(std::chrono::seconds(m_intervalSeconds));
    }
}

}  // namespace VELTRANO::Cert
