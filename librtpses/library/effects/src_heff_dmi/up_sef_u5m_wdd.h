#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The wah-distortion-delay family's kernel: both inputs equalised and summed to mono; an envelope
 * follower on the mono signal sweeps a band-pass state-variable wah (a clipped fourth power with a
 * floor); the wah output optionally runs through the distortion chain (first-order pre filters, the
 * five-stage clipper, three tone sections), which a microcode-step word switches on and off; the result
 * goes to both outputs and, mixed with the mono signal, into a feedback delay whose taps return left and
 * right. While the distortion is off its six stages are skipped and keep their states.
 */
class McdU5mWdd final : public McdBase {
public:
    McdU5mWdd(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 1; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    void SendMcode16bitData(uint16_t step, uint8_t data, uint16_t word) override;
    int ProcessPage(float** in, float** out, int frames) override;

    bool DistortionOn() const { return distortion; }
    /** The last outputs of the distortion chain's five filter sections, pre high-pass to post low shelf. */
    std::array<float, 5> ChainHistory() const {
        return {preHighPass.y1, preLowPass.y1, postLowPass.y1, postPeak.y1, postLowShelf.y1};
    }
    /** The envelope smoothing coefficient the last words of slots 64 and 63 give. */
    float Smoothing() const { return follower.RLD; }

private:
    std::array<HlibItpLvl*, 12> Ramps();
    /** The output ramps' targets from the stored words of slots 84 to 95. */
    void Retarget();
    /** The clipper's curve word SC`k` and mix word MX`k`. */
    void SetCurve(int k, float v);
    void SetMix(int k, float v);

    bool distortion = false;
    /** Slots 84 to 95 (tap weights, wet, delay level, dry, output levels) times 2^-15. */
    float outWords[12] = {};
    float controlScale = 0.0f;
    float controlOffset = 0.0f;
    float controlFloor = 0.0f;
    uint16_t smoothingHigh = 0;
    uint16_t smoothingLow = 0;

    IirD1S lowShelf;
    IirD1S highShelf;
    IirD1M detectorHighPass;
    IirD1M envelopeLowPass;
    IirD1M preHighPass;
    IirD1M preLowPass;
    IirD1M postLowPass;
    IirD1M postPeak;
    IirD1M postLowShelf;
    Clip30 clipper;
    Env30 follower;
    Dcf2M wah;
    DlyMini delay;

    HlibItpLvl input[2];
    /** Mono mix: level 0 left, 2 right. */
    HlibItpLvl mono;
    HlibItpLvl postWah;
    HlibItpLvl dry[2];
    HlibItpLvl wet[2];
    /** Left: taps 1 and 2; right: taps 2 and 3 (levels 0 and 2). */
    HlibItpLvl delayReturn[2];
    HlibItpLvl envelopeGain;
    /** Delay input: level 0 the wah output, 2 the mono signal. */
    HlibItpLvl delayInput;
};

}  // namespace heff::dmi::up::sef
