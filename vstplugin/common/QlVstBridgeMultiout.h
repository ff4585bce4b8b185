#pragma once

// QlVstBridgeMultiout: the bridge object of the multi-output instrument (slot 1). No inputs; eighteen
// outputs bring the monitor mix, the seven member outputs and the room connection into the workstation.
// It never launches the application nor keeps its alive flag, and leaves the header's byte count and
// rate to an active effect beside it: only after the effect stayed away for five blocks does it write
// them and post every block by itself.

#include "QlVstBridgeBase.h"

#include <cstdint>

class QlVstBridgeMultiout final : public QlVstBridgeBase {
public:
    static constexpr uint32_t kOutputs = 18;

    explicit QlVstBridgeMultiout(audioMasterCallback master,
                                 const QlVstBridgeSeams& seams = QlVstBridgeSeams{});
    ~QlVstBridgeMultiout() = default;

    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    bool getOutputProperties(int32_t pin, VstPinProperties* properties) override;

    /** One host block; the output table's length given (shorter than 18 or a null channel: silence). */
    void process(float* const* outputs, uint32_t out_channels, int32_t frames);
    void process(double* const* outputs, uint32_t out_channels, int32_t frames);

private:
    static const BlockPlan& plan();
};

/** The instrument bundle's factory: smem_Init, then a new QlVstBridgeMultiout; the caller deletes it. */
QlVstBridgeMultiout* createMultioutInstance(audioMasterCallback master);
