/*
 * Turns each host callback into an output-only run of the base class's block exchange. Both sample
 * widths end in a process overload, which hands runBlock a null input table and the shared plan;
 * waiting, reading and posting all happen in the base. Pin naming stands apart and touches no
 * shared memory.
 */
#include "QlVstBridgeMultiout.h"

#include <cstdio>

namespace {

// Pair p covers host outputs 2p and 2p+1: monitor mix, members 1 to 7, room connection.
constexpr uint8_t kPairSlots[QlVstBridgeMultiout::kOutputs / 2] = {2, 3, 4, 5, 6, 7, 8, 9, 13};

}  // namespace

const QlVstBridgeBase::BlockPlan& QlVstBridgeMultiout::plan() {
    // Built on first use and shared by all instances, so it must not hold anything that belongs to
    // one object.
    static const BlockPlan plan{kPairSlots, kOutputs / 2, 0, false, false, nullptr};
    return plan;
}

QlVstBridgeMultiout::QlVstBridgeMultiout(audioMasterCallback master, const QlVstBridgeSeams& seams)
    : QlVstBridgeBase(master, 0, kOutputs, false, 1, false, seams, "Veltrano vst bridge(sub multi)") {}

void QlVstBridgeMultiout::process(float* const* outputs, uint32_t out_channels, int32_t frames) {
    runBlock(static_cast<const float* const*>(nullptr), 0, outputs, out_channels, frames, plan());
}

void QlVstBridgeMultiout::process(double* const* outputs, uint32_t out_channels, int32_t frames) {
    runBlock(static_cast<const double* const*>(nullptr), 0, outputs, out_channels, frames, plan());
}

void QlVstBridgeMultiout::processReplacing(float** /*inputs*/, float** outputs, int32_t frames) {
    // The host's table comes without a length, so it must hold kOutputs channel pointers.
    process(outputs, kOutputs, frames);
}

void QlVstBridgeMultiout::processDoubleReplacing(double** /*inputs*/, double** outputs, int32_t frames) {
    process(outputs, kOutputs, frames);
}

bool QlVstBridgeMultiout::getOutputProperties(int32_t pin, VstPinProperties* properties) {
    if (properties == nullptr || pin < 0 || pin >= static_cast<int32_t>(kOutputs)) {
        return false;
    }
    char text[kVstTextBytes];
    if (pin < 2) {
        std::snprintf(text, sizeof(text), "Veltrano Monitor Out");
    } else if (pin < 16) {
        // Both pins of a pair get the same text: pins 2 and 3 give Member1, pins 14 and 15 give
        // Member7.
        std::snprintf(text, sizeof(text), "Veltrano Member%d Out", (pin - 2) / 2 + 1);
    } else {
        std::snprintf(text, sizeof(text), "Veltrano Room Connect Out");
    }
    return fillPin(properties, text);
}

QlVstBridgeMultiout* createMultioutInstance(audioMasterCallback master) {
    // Must come first, because the base constructor already opens shared memory.
    smem_Init();
    return new QlVstBridgeMultiout(master);
}
