/*
 * Builds the process's fixed table of broadcasters and answers look-ups in it. A provider's
 * integer is cast to the enum unchecked, so a number such as 7 finds no entry and gives an empty
 * pointer.
 */
#include "BroadcastStation.h"

namespace VELTRANO {

BroadcastStation::BroadcastStation() {
    m_casters.emplace(Caster::main, std::make_shared<Broadcaster>());
}

BroadcastStation& BroadcastStation::shared() {
    static BroadcastStation station;
    return station;
}

std::shared_ptr<Broadcaster> BroadcastStation::broadcaster(Caster caster) const {
    const auto found = m_casters.find(caster);
    return found == m_casters.end() ? nullptr : found->second;
}

std::shared_ptr<Broadcaster> BroadcastProvider::broadcaster(int32_t caster) {
    return BroadcastStation::shared().broadcaster(static_cast<BroadcastStation::Caster>(caster));
}

}  // namespace VELTRANO
