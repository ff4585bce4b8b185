#include "VTRTPSESIOList.h"

#include "VTRTPSESSessionIO.h"

#include <algorithm>
#include <new>

namespace VELTRANO::Session {

VTRTPSESIOList& VTRTPSESIOList::getSingletonInst() {
    // Never destroyed: IOs may still leave the list while static objects are torn down.
    static auto* const instance = new VTRTPSESIOList();
    return *instance;
}

bool VTRTPSESIOList::add(const std::shared_ptr<VTRTPSESSessionIO>& io) {
    if (!io) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto listed = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&io](const Entry& entry) { return entry.key == io.get(); });
    if (listed != m_entries.end()) {
        return true;
    }
    try {
        m_entries.push_back(Entry{io, io.get()});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void VTRTPSESIOList::del(const VTRTPSESSessionIO* io) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [io](const Entry& entry) { return entry.key == io; }),
                    m_entries.end());
}

size_t VTRTPSESIOList::doActionFrom_RTP_AUD_OBJ(const rtp_aud_obj* aud, const Action& action) {
    if (aud == nullptr || !action) {
        return 0;
    }
    // Every IO looked at is kept alive until the lock is released: if its last other owner lets go
    // meanwhile, its destructor (which takes the list lock) then runs after the delivery.
    std::vector<std::shared_ptr<VTRTPSESSessionIO>> held;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!reserveHold(held)) {
        return 0;
    }
    size_t count = 0;
    for (const Entry& entry : m_entries) {
        held.push_back(entry.io.lock());
        const std::shared_ptr<VTRTPSESSessionIO>& io = held.back();
        if (io && io->isBoundTo(aud)) {
            action(io);
            ++count;
        }
    }
    return count;
}

size_t VTRTPSESIOList::delFrom_RTP_AUD_OBJ(const rtp_aud_obj* aud) {
    if (aud == nullptr) {
        return 0;
    }
    std::vector<std::shared_ptr<VTRTPSESSessionIO>> held;  // released after the lock, as above
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!reserveHold(held)) {
        return 0;
    }
    size_t count = 0;
    auto kept = m_entries.begin();
    for (Entry& entry : m_entries) {
        held.push_back(entry.io.lock());
        const std::shared_ptr<VTRTPSESSessionIO>& io = held.back();
        if (io && io->isBoundTo(aud)) {
            io->unbind();
            ++count;
            continue;
        }
        if (&*kept != &entry) {
            *kept = std::move(entry);
        }
        ++kept;
    }
    m_entries.erase(kept, m_entries.end());
    return count;
}

bool VTRTPSESIOList::reserveHold(std::vector<std::shared_ptr<VTRTPSESSessionIO>>& held) const {
    // Reserved up front so that no shared reference is ever dropped under the lock.
    try {
        held.reserve(m_entries.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

size_t VTRTPSESIOList::size() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

}  // namespace VELTRANO::Session
