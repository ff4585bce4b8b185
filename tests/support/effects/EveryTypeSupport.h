#pragma once

#include <sef_block.h>
#include <up_sef_u5m_kernels.h>
#include <up_types.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The tests that run every type read the types from the preset tables and what each must output from the
// kernel the block gives it, so that they cover whatever the tables register, families landed later
// included.
namespace veltrano::test::effects {

/** A base type and the first variation key that selects it. */
struct TypeKey {
    uint32_t base;
    short msb;
    short lsb;
};

/** Every base type the variation presets reach, once, by its first key, in key order. */
inline std::vector<TypeKey> VariationTypeKeys() {
    std::vector<TypeKey> keys;
    for (const uef::PresetEffectType& p : uef::uef_tVariationPresets) {
        if (std::none_of(keys.begin(), keys.end(), [&](const TypeKey& k) { return k.base == p.baseType; })) {
            keys.push_back({p.baseType, static_cast<short>(p.key >> 8), static_cast<short>(p.key & 0xFF)});
        }
    }
    return keys;
}

/** What a base type's output must be: silence, its input or an effect. */
enum class Kernel { Silent, Through, Effect };

inline Kernel KernelOf(heff::dmi::up::sef::BlockU5m& block, uint32_t base) {
    heff::dmi::up::sef::McdBase* kernel = block.KernelFor(base);
    if (kernel == block.NoEff()) {
        return Kernel::Silent;
    }
    if (kernel == block.Thru()) {
        return Kernel::Through;
    }
    return Kernel::Effect;
}

}  // namespace veltrano::test::effects
