#pragma once

#include "Broadcaster.h"

#include <cstdint>
#include <map>
#include <memory>

namespace VELTRANO {

/** The process's holder of the broadcasters: only the main one (caster 0), made with the station. */
class BroadcastStation final {
public:
    enum class Caster : int32_t {
        main = 0,
    };

    BroadcastStation();
    ~BroadcastStation() = default;
    BroadcastStation(const BroadcastStation&) = delete;
    BroadcastStation& operator=(const BroadcastStation&) = delete;
    BroadcastStation(BroadcastStation&&) = delete;
    BroadcastStation& operator=(BroadcastStation&&) = delete;

    /** The process-wide station, made on first use and kept until exit. Any thread. */
    static BroadcastStation& shared();

    /** The broadcaster held for `caster`, or empty; never throws. Any thread. */
    std::shared_ptr<Broadcaster> broadcaster(Caster caster) const;

    /** `broadcaster(Caster::main)`. */
    std::shared_ptr<Broadcaster> main() const { return broadcaster(Caster::main); }

private:
    // Filled by the constructor and never changed afterwards, so reads need no lock.
    std::map<Caster, std::shared_ptr<Broadcaster>> m_casters;
};

}  // namespace VELTRANO
