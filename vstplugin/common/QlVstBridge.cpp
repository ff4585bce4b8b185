/*
 * Fits the base's block exchange to the effect: a fixed plan names its two inputs, its ten output
 * pairs and the hook that launches the application, and the process entry points all end in
 * runBlock with that plan. The keep-alive registration is a handle, -1 while there is none, which
 * startKeepAlive takes, execQL launches through and the destructor gives back.
 */
#include "QlVstBridge.h"

#include "vstbridge_keepalive_internal.h"

#include <smem_bridge.h>

#include <cstdio>

namespace {

// Pair p covers host outputs 2p and 2p+1: main mix, monitor mix, members 1 to 7, room connection.
constexpr uint8_t kPairSlots[QlVstBridge::kOutputs / 2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13};

}  // namespace

QlVstBridge::QlVstBridge(audioMasterCallback master, bool internal, const QlVstBridgeSeams& seams)
    : QlVstBridgeBase(master, kInputs, kOutputs, false, 0, internal, seams, "Veltrano vst bridge") {
    // Inside the application's own audio graph nobody needs to learn that the application was started
    // for a workstation: internal mode keeps no alive flag unless asked to launch.
    if (!internal) {
        startKeepAlive();
    }
}

void QlVstBridge::startKeepAlive() {
    if (m_keepalive < 0 && isMapped() && !isDuplicate()) {
        m_keepalive = vstbridge_keepalive::attach(bridgeBlock());
    }
}

QlVstBridge::~QlVstBridge() {
    // This runs before the base destructor unmaps the bridge block, whose address was handed over
    // in attach.
    vstbridge_keepalive::detach(m_keepalive);
}

// One plan serves all instances, which is why the hook receives its bridge as an argument. Both
// flags are on, so each exchanged block marks the application's header alive and writes the frame
// count and rate.
const QlVstBridgeBase::BlockPlan& QlVstBridge::plan() const {
    static const BlockPlan plan{kPairSlots, kOutputs / 2, kInputs,
                                true,       true,         &QlVstBridge::launchOnFirstBlock};
    return plan;
}

// The cast holds because only this class puts the hook into a plan, and runBlockOf passes the
// object it runs on. Second instances never get here, as their blocks return before the hook.
void QlVstBridge::launchOnFirstBlock(QlVstBridgeBase* bridge) {
    auto* self = static_cast<QlVstBridge*>(bridge);
    if (!self->isLaunched()) {
        self->execQL();
    }
}

void QlVstBridge::execQL() {
    vstbridge_keepalive::launch(m_keepalive);
    // Marked whatever came of the launch, so that it is not tried again on each block.
    markLaunched();
}

void QlVstBridge::process(const float* const* inputs, uint32_t in_channels, float* const* outputs,
                          uint32_t out_channels, int32_t frames) {
    runBlock(inputs, in_channels, outputs, out_channels, frames, plan());
}

void QlVstBridge::process(const double* const* inputs, uint32_t in_channels, double* const* outputs,
                          uint32_t out_channels, int32_t frames) {
    runBlock(inputs, in_channels, outputs, out_channels, frames, plan());
}

// This interface carries no table lengths: the host has to supply 2 input and 20 output pointers.
void QlVstBridge::processReplacing(float** inputs, float** outputs, int32_t frames) {
    process(inputs, kInputs, outputs, kOutputs, frames);
}

void QlVstBridge::processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {
    process(inputs, kInputs, outputs, kOutputs, frames);
}

bool QlVstBridge::getOutputProperties(int32_t pin, VstPinProperties* properties) {
    if (properties == nullptr || pin < 0 || pin >= static_cast<int32_t>(kOutputs)) {
        return false;
    }
    char text[kVstTextBytes];
    if (pin < 2) {
        std::snprintf(text, sizeof(text), "Veltrano Mix Out");
    } else if (pin < 4) {
        std::snprintf(text, sizeof(text), "Veltrano Monitor Out");
    } else if (pin < 18) {
        // Both pins of a pair share a number: pins 4 and 5 give Member1, pins 16 and 17 give
        // Member7.
        std::snprintf(text, sizeof(text), "Veltrano Member%d Out", (pin - 4) / 2 + 1);
    } else {
        std::snprintf(text, sizeof(text), "Veltrano Room Connect Out");
    }
    return fillPin(properties, text);
}

void QlVstBridge::getChannelNum(int32_t* inputs, int32_t* outputs) {
    if (inputs != nullptr) {
        *inputs = static_cast<int32_t>(kInputs);
    }
    if (outputs != nullptr) {
        *outputs = static_cast<int32_t>(kOutputs);
    }
}

QlVstBridge* createEffectInstance(audioMasterCallback master) {
    // Has to precede the constructor, which already opens the shared blocks.
    smem_Init();
    return new QlVstBridge(master, false);
}
