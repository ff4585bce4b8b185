#pragma once

#include <cstdint>
#include <memory>

namespace VELTRANO {

class Broadcaster;

/** Mixin of the objects that post or subscribe: the way to the station's broadcasters. No state. */
class BroadcastProvider {
public:
    /** The main caster, the only one the station holds. */
    static constexpr int32_t kMain = 0;

    /** The station's broadcaster of `caster`; empty for a caster the station does not hold. Any thread. */
    static std::shared_ptr<Broadcaster> broadcaster(int32_t caster = kMain);

protected:
    BroadcastProvider() = default;
    ~BroadcastProvider() = default;
    BroadcastProvider(const BroadcastProvider&) = default;
    BroadcastProvider& operator=(const BroadcastProvider&) = default;
    BroadcastProvider(BroadcastProvider&&) = default;
    BroadcastProvider& operator=(BroadcastProvider&&) = default;
};

}  // namespace VELTRANO
