// A bundle's exported entry points: the factory, the entry and exit Linux hosts call around loading, and
// the bundle entry and exit of other hosts. VELTRANO_VST3_INSTRUMENT picks the class table.

#include "veltrano2_vst_bridge.h"

#define VELTRANO_VST3_EXPORT extern "C" __attribute__((visibility("default")))

VELTRANO_VST3_EXPORT veltrano::vst3::IPluginFactory* GetPluginFactory() {
#ifdef VELTRANO_VST3_INSTRUMENT
    return VELTRANO::instrumentFactory();
#else
    return VELTRANO::effectFactory();
#endif
}

VELTRANO_VST3_EXPORT bool ModuleEntry(void*) {
    return true;
}

VELTRANO_VST3_EXPORT bool ModuleExit() {
    return true;
}

VELTRANO_VST3_EXPORT bool bundleEntry(void*) {
    return true;
}

VELTRANO_VST3_EXPORT bool bundleExit() {
    return true;
}
