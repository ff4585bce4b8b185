#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct rtp_aud_obj;

namespace VELTRANO::Session {

class VTRTPSESSessionIO;

/**
 * The process-wide list of session IOs, in insertion order, through which a datagram that arrived on a
 * member's audio session finds the IOs bound to that audio session.
 *
 * The list holds the IOs weakly: an IO leaves it when it is destroyed, and entries of an audio session
 * that closes are removed (and their IOs unbound) by delFrom_RTP_AUD_OBJ, so that the list does not
 * grow with every member and an entry never matches the next member whose audio session reuses the
 * same slot.
 *
 * Its lock is the outermost lock of the media receive path: it is held for a whole delivery, so add,
 * del and delFrom_RTP_AUD_OBJ wait while a datagram is being delivered. An action must not call back
 * into the list.
 */
class VTRTPSESIOList final {
public:
    using Action = std::function<void(const std::shared_ptr<VTRTPSESSessionIO>&)>;

    /** The one list, made on first use and never destroyed. Any thread. */
    static VTRTPSESIOList& getSingletonInst();

    VTRTPSESIOList(const VTRTPSESIOList&) = delete;
    VTRTPSESIOList& operator=(const VTRTPSESIOList&) = delete;
    VTRTPSESIOList(VTRTPSESIOList&&) = delete;
    VTRTPSESIOList& operator=(VTRTPSESIOList&&) = delete;

    /** Appends the IO unless it is listed already. Any thread. @return false for null or when out of
     *  memory (nothing changed). */
    bool add(const std::shared_ptr<VTRTPSESSessionIO>& io);

    /** Removes every entry of the IO, keeping the order of the others. Any thread (also from the IO's
     *  destructor). */
    void del(const VTRTPSESSessionIO* io);

    /**
     * Runs the action for every listed IO bound to `aud`, in list order, under the list lock. The
     * member's receive thread. @return the number of IOs the action ran
     * for (0 when out of memory: the datagram is dropped).
     */
    size_t doActionFrom_RTP_AUD_OBJ(const rtp_aud_obj* aud, const Action& action);

    /**
     * Unbinds every listed IO bound to `aud` and removes its entries. Call on the engine thread when the
     * member's audio session closes, before rtp_aud_DeleteSession: it waits for a delivery or a send in
     * progress, and afterwards nothing reaches the audio session through an IO. @return the number of
     * IOs unbound (0 also when out of memory, with nothing changed).
     */
    size_t delFrom_RTP_AUD_OBJ(const rtp_aud_obj* aud);

    /** Number of entries (IOs still alive). Any thread. */
    size_t size() const;

private:
    VTRTPSESIOList() = default;
    ~VTRTPSESIOList() = default;

    struct Entry {
        std::weak_ptr<VTRTPSESSessionIO> io;
        const VTRTPSESSessionIO* key;  // identity, still valid while the IO's destructor removes it
    };

    /** Room for a reference to every entry; false when out of memory. Under the lock. */
    bool reserveHold(std::vector<std::shared_ptr<VTRTPSESSessionIO>>& held) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace VELTRANO::Session
