/*
 * Register writes set up a reverb network that runs page by page on a mono send. SetCoef scales
 * each word and routes it to the comb lanes, the two send filters or the levels, and SetAdrs
 * stores the delay addresses. ProcessPage takes the send from SendAndDry, filters it twice in
 * place, and has ProcessPageDelay turn it into the left wet side plus a right page for AddWet.
 * Within the delay loop the signal passes a pre-delay, a shelf, two all-passes, four parallel
 * combs and two more all-passes per side.
 */
#include "sef_u5m_rev.h"

#include <algorithm>
#include <iterator>

namespace heff::dmi::up::sef {
namespace {

constexpr int kSendPage = 512;
constexpr int kRightPage = 576;

/** Scale of each coefficient register: 1 (Q15), s_fS1 (Q14), s_fS2 (Q13), or 0 where nothing reads it. */
constexpr auto kScale = [] {
    struct Table {
        float v[96];
    } t{};
    // Starts from the commonest scale; the loops below overwrite the exceptions, so they must
    // follow it.
    for (float& s : t.v) {
        s = s_fS1;
    }
    for (int r : {0,  1,  2,  3,  34, 35, 42, 43, 44, 45, 46, 47, 48, 55, 56,
                  60, 61, 62, 63, 64, 76, 77, 88, 89, 90, 92, 93, 94, 95}) {
        t.v[r] = 1.0f;
    }
    for (int r : {11, 12, 13}) {
        t.v[r] = s_fS2;
    }
    for (int r : {57, 58, 59, 65, 70, 71, 82, 83, 91}) {
        t.v[r] = 0.0f;
    }
    return t;
}();

/** Comb lane of a coefficient register: row (V0 to V7) and lane, or row -1. */
struct Lane {
    int row;
    int lane;
};
constexpr auto kLane = [] {
    struct Table {
        Lane v[96];
    } t{};
    // Row -1 marks a register that feeds no comb. Left at zero, such a register would pass for row
    // 0, lane 0 and overwrite the first comb's loop gain.
    for (Lane& l : t.v) {
        l = {-1, 0};
    }
    // Per comb: input gain, loop gain, stage-1 b0, b1, a1, stage-2 b0, b1, a1.
    constexpr int regs[4][8] = {
        {34, 35, 22, 23, 24, 26, 25, 27},
        {42, 43, 28, 29, 30, 32, 31, 33},
        {55, 56, 36, 37, 38, 40, 39, 41},
        {92, 93, 49, 50, 51, 53, 52, 54},
    };
    // Swaps the first two columns, so the loop gain lands in row 0 and the input gain in row 1.
    // Register 34 maps to row 1, lane 0, and register 93 to row 0, lane 3.
    constexpr int rowOf[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 8; ++j) {
            t.v[regs[k][j]] = {rowOf[j], k};
        }
    }
    return t;
}();

}  // namespace

McdU5mRev::McdU5mRev(float* scratchArea, float* delayMemory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea), memory(delayMemory, delayFloats), levels({76, 77, 88, 89, 94, 95}) {}

// Clears the filter memories and rewinds the write position. Coefficients, comb lanes, addresses
// and the shared delay cells keep their contents.
void McdU5mRev::Reset() {
    memory.Rewind();
    shelfIn = 0.0f;
    shelfOut = 0.0f;
    send1.Reset();
    send2.Reset();
    std::fill(std::begin(s1), std::end(s1), 0.0f);
    std::fill(std::begin(s2), std::end(s2), 0.0f);
    std::fill(std::begin(x1), std::end(x1), 0.0f);
    levels.Reset();
}

void McdU5mRev::SetSampleRate(float rate) {
    levels.SetSampleRate(rate);
}

// A register with scale 0 is still stored, as 0 whatever the word. Indexes of 96 and above are
// ignored, which keeps the table lookups in range.
void McdU5mRev::SetCoef(short value, uint16_t index) {
    if (index >= 96) {
        return;
    }
    coef[index] = static_cast<float>(value) * s_fNrm16 * kScale.v[index];
    const Lane l = kLane.v[index];
    if (l.row >= 0) {
        staging[l.row][l.lane] = coef[index];
        // Changes one lane in staging, then copies the whole row of four combs into the row that
        // the delay loop reads.
        std::copy(std::begin(staging[l.row]), std::end(staging[l.row]), lanes[l.row]);
    }
    switch (index) {
        case 5:
            send1.SetA0(coef[5]);
            break;
        case 4:
            send1.SetA1(coef[4]);
            break;
        case 6:
            send1.SetB1(coef[6]);
            break;
        case 8:
            send2.SetA0(coef[8]);
            break;
        case 7:
            send2.SetA1(coef[7]);
            break;
        case 9:
            send2.SetB1(coef[9]);
            break;
        default:
            levels.Update(coef, index);
            break;
    }
}

void McdU5mRev::SetAdrs(uint32_t value, uint16_t index) {
    // Slots are a third of the register number: register 93 is slot 31, while 94 is ignored.
    if (index % 3 == 0 && index <= 93) {
        adrs[index / 3] = value;
    }
}

int McdU5mRev::ProcessPage(float** in, float** out, int frames) {
    // A negative count becomes 0, and the calls below then run with n = 0.
    const int n = std::clamp(frames, 0, SEF_PAGE);
    float* send = scratch + kSendPage;
    float* right = scratch + kRightPage;
    levels.SendAndDry(in, out, send, n);
    send1.Process1(send, send, n);
    send2.Process1(send, send, n);
    ProcessPageDelay(n);
    levels.AddWet(send, right, out, n);
    return 1;
}

void McdU5mRev::ProcessPageDelay(int n) {
    float* send = scratch + kSendPage;
    float* right = scratch + kRightPage;
    const float* c = coef;
    // Address slots (register / 3).
    constexpr int preWrite = 30, earlyL = 8, earlyR = 16, netTap = 0;
    constexpr int ap1w = 6, ap2w = 7, ap1r = 1, ap2r = 2;
    constexpr int ap3w = 24, ap4w = 26, ap5w = 28, ap6w = 29, ap3r = 21, ap4r = 23, ap5r = 25, ap6r = 27;
    constexpr int combW[4] = {12, 15, 22, 31}, combR[4] = {3, 4, 5, 14};
    constexpr int combL[4] = {9, 10, 11, 13}, combRt[4] = {17, 18, 19, 20};
    for (int i = 0; i < n; ++i) {
        const float x = send[i];
        float t = Cell(adrs[netTap]);
        // The tap is read before this write, and its unscaled value is fed back through c[90]; the
        // gain c[10] applies only to the part going on to the shelf.
        Cell(adrs[preWrite]) = c[90] * t + x;
        t = t * c[10];
        // First-order filter on the scaled tap: shelfIn and shelfOut still hold the previous
        // sample's input and output here, so they are updated afterwards.
        const float u = c[12] * t + c[11] * shelfIn + c[13] * shelfOut;
        shelfIn = t;
        shelfOut = u;

        float r = Cell(adrs[ap1r]);
        Cell(adrs[ap1w]) = c[17] * u + c[16] * r;
        const float v = c[15] * u + c[14] * r;
        r = Cell(adrs[ap2r]);
        Cell(adrs[ap2w]) = c[21] * v + c[20] * r;
        const float cin = c[19] * v + c[18] * r;

        float xk[4];
        for (int k = 0; k < 4; ++k) {
            // All four combs are read before any is written, so no comb sees another's new value
            // within the sample, whatever the addresses.
            xk[k] = Cell(adrs[combR[k]]);
        }
        for (int k = 0; k < 4; ++k) {
            // Two first-order stages in series. s1 is both the first stage's last output and the
            // second stage's last input, so one array serves both and must not change until b is
            // computed.
            const float a = lanes[2][k] * xk[k] + lanes[3][k] * x1[k] + lanes[4][k] * s1[k];
            const float b = lanes[5][k] * a + lanes[6][k] * s1[k] + lanes[7][k] * s2[k];
            x1[k] = xk[k];
            s1[k] = a;
            s2[k] = b;
        }
        for (int k = 0; k < 4; ++k) {
            // s2 already holds this sample's filtered read, so the filter sits inside the comb's
            // loop and shapes every pass round it.
            Cell(adrs[combW[k]]) = lanes[1][k] * cin + lanes[0][k] * s2[k];
        }

        // The side taps are read after the comb writes, so a tap whose address equals a comb's
        // write address gets the current sample.
        float left = c[44] * Cell(adrs[earlyL]) + c[45] * Cell(adrs[combL[0]]);
        left = left + c[46] * Cell(adrs[combL[1]]);
        left = left + c[47] * Cell(adrs[combL[2]]);
        left = left + c[48] * Cell(adrs[combL[3]]);
        float rt = c[60] * Cell(adrs[earlyR]) + c[61] * Cell(adrs[combRt[0]]);
        rt = rt + c[62] * Cell(adrs[combRt[1]]);
        rt = rt + c[63] * Cell(adrs[combRt[2]]);
        rt = rt + c[64] * Cell(adrs[combRt[3]]);

        // Left runs through the pair 3 and 4, right through 5 and 6, with no exchange between the
        // sides.
        const float r3 = Cell(adrs[ap3r]);
        const float r5 = Cell(adrs[ap5r]);
        Cell(adrs[ap3w]) = c[68] * left + c[69] * r3;
        Cell(adrs[ap5w]) = c[80] * rt + c[81] * r5;
        const float left1 = c[66] * left + c[67] * r3;
        const float rt1 = c[78] * rt + c[79] * r5;

        const float r4 = Cell(adrs[ap4r]);
        const float r6 = Cell(adrs[ap6r]);
        Cell(adrs[ap4w]) = c[74] * left1 + c[75] * r4;
        Cell(adrs[ap6w]) = c[86] * rt1 + c[87] * r6;
        send[i] = c[72] * left1 + c[73] * r4;
        right[i] = c[84] * rt1 + c[85] * r6;
        // Comes last because every address in the sample is relative to the same position.
        memory.Advance();
    }
}

}  // namespace heff::dmi::up::sef
