#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The dual rotary speaker's kernel: the mono sum of the inputs is filtered into a rotor band and a horn
 * band, each written to its own region of the delay memory (16384 samples apart) and read back by four
 * taps whose delay (Doppler) and level follow LFOs 0-2 (rotor) and 3-5 (horn); the eight taps are
 * weighted into the two outputs. Horn taps 2 and 3 change sides after the exchange step until the next
 * reset.
 */
class McdU5mDlrot final : public McdBase {
public:
    McdU5mDlrot(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 6; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t value, uint16_t slot) override;
    void SendMcode16bitData(uint16_t step, uint8_t data, uint16_t word) override;
    int ProcessPage(float** in, float** out, int frames) override;

    bool HornExchanged() const { return hornSwap != 0; }

private:
    /** One band's four taps: LFO lanes, words and positions, and the aligned copies the page loop reads. */
    struct Band {
        float offset[4] = {};
        float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float dopplerWord[4] = {};
        float dopplerUnit[4] = {};
        float amplitude[4] = {};
        uint32_t write = 0;
        uint32_t first[4] = {};
        uint32_t second[4] = {};
        alignas(16) float depth[4] = {};
        void Rebuild();
    };

    /** The delay taps of one page into scratch pages 8-15 and both bands into the delay memory. */
    void ProcessPageDelay(const float* rotor, const float* horn, int frames);
    void Retarget();
    std::array<HlibItpLvl*, 9> Ramps();

    uint8_t hornSwap = 0;
    float* delay;
    uint32_t delaySize;
    uint32_t delayMask;
    uint32_t writeIndex = 0;
    float leftLevel = 0.0f;
    float leftGain[6] = {};
    float rightLevel = 0.0f;
    float rightGain[6] = {};
    Band rotor;
    Band horn;

    IirD1S pair1;
    IirD1S pair2;
    IirD1S pair3;
    HlibItpLvl inputMix;
    HlibItpLvl rotorPre;
    HlibItpLvl hornPre;
    HlibItpLvl tap0;
    HlibItpLvl tap1;
    HlibItpLvl rotor2;
    HlibItpLvl rotor3;
    HlibItpLvl hornLeft;
    HlibItpLvl hornRight;
};

}  // namespace heff::dmi::up::sef
