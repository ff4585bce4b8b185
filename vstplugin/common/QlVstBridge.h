#pragma once

// QlVstBridge: the bridge object of the effect plug-in (slot 0): two host inputs go into slot 0 of the
// bridge block, twenty host outputs (ten stereo pairs) come from the application's mixes of the
// previous block, so the bridge adds exactly one host block of latency. Its first bridging block
// launches the application through its URL scheme; from then the shared keep-alive thread keeps the
// block's alive flag set so that the application knows it was started for a workstation.

#include "QlVstBridgeBase.h"

#include <cstdint>

class QlVstBridge final : public QlVstBridgeBase {
public:
    static constexpr uint32_t kInputs = 2;
    static constexpr uint32_t kOutputs = 20;

    explicit QlVstBridge(audioMasterCallback master, bool internal = false,
                         const QlVstBridgeSeams& seams = QlVstBridgeSeams{});
    ~QlVstBridge();

    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    bool getOutputProperties(int32_t pin, VstPinProperties* properties) override;

    /** One host block with the tables' lengths given: a table shorter than 2 inputs or 20 outputs, or
     *  holding a null channel, gives silence. Host's audio thread. */
    void process(const float* const* inputs, uint32_t in_channels, float* const* outputs,
                 uint32_t out_channels, int32_t frames);
    void process(const double* const* inputs, uint32_t in_channels, double* const* outputs,
                 uint32_t out_channels, int32_t frames);

    /** Writes 2 and 20 into whichever pointer is not null. */
    static void getChannelNum(int32_t* inputs, int32_t* outputs);

    /** Starts the application (off the audio thread) and keeps the alive flag set from now on. Needs
     *  the keep-alive thread: a bridge in normal mode has it from construction, one in internal mode
     *  only after startKeepAlive. */
    void execQL();
    /** Registers with the keep-alive thread where construction did not (internal mode). Main thread. */
    void startKeepAlive();
    /** Counts the application as started, so that no block launches it. */
    void markLaunched() { __atomic_store_n(&m_is_launched, true, __ATOMIC_RELAXED); }
    bool isLaunched() const { return __atomic_load_n(&m_is_launched, __ATOMIC_RELAXED); }

private:
    static void launchOnFirstBlock(QlVstBridgeBase* bridge);
    const BlockPlan& plan() const;

    bool m_is_launched = false;
    int32_t m_keepalive = -1;
};

/** The effect bundle's factory: smem_Init, then a new QlVstBridge in normal mode; the caller deletes it. */
QlVstBridge* createEffectInstance(audioMasterCallback master);
