/*
 * Turns the isolator's switches and levels into coefficient words and sends the same words to a
 * left and a right slot list. u5m_Isol admits local type 0 and passes mode and index to
 * u5m_Isolator, whose setup designs the filter sections from the block's sample rate, sends two
 * fixed sections and ends with Levels. Later user and hidden changes run Levels alone, so a new
 * sample rate reaches the filters only through another setup. Levels reads its inputs from the
 * block again on each call.
 */
#include "u5m_isol.h"

#include "u5m_lists.h"

#include <up_cnv.h>
#include <up_filter_design.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t kEmpty = 163;

constexpr uint16_t tUsrPrmID[16] = {196,    197, 198,    199,    200,    201,    202,    kEmpty,
                                    kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
// Upper limits only. Entries 1 to 3 must not pass 127, because U hands those values to BandWord as
// indices into the 128 entries of tb_iso_vol.
constexpr uint16_t tUsrPrmLimit[16] = {1, 127, 127, 127, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint16_t tUsrHidPrmID[1] = {251};

constexpr UP_CoefInit tc_isol_coef[37] = {
    {0, 2048},   {15, 80},    {35, 4176},  {16, 16384}, {3, 16384}, {22, 16384}, {34, 16384}, {23, 16384},
    {6, 16384},  {29, 16384}, {43, 16384}, {52, 16384}, {9, 16384}, {64, 16384}, {70, 16384}, {58, 16384},
    {12, 16384}, {65, 16384}, {74, 16384}, {1, 0},      {13, 0},    {4, 0},      {14, 0},     {7, 0},
    {31, 0},     {10, 0},     {32, 0},     {88, 8192},  {89, 8192}, {90, 8192},  {92, 8192},  {93, 8192},
    {94, 8192},  {44, 0},     {71, 0},     {91, 8192},  {95, 8192}};
constexpr UP_AdrsInit tc_isol_adrs[6] = {{45, 0}, {18, 0}, {21, 0}, {54, 256}, {39, 0}, {42, 0}};

// The slots follow the order of the words up_SetIIR writes, so a left list and its right partner
// must keep the same order.
const uint16_t tacm_isol_eql0[5] = {21, 17, 18, 19, 20};
const uint16_t tacm_isol_eqr0[5] = {28, 24, 25, 26, 27};
const uint16_t tacm_isol_eql1[5] = {42, 38, 39, 40, 41};
const uint16_t tacm_isol_eqr1[5] = {51, 47, 48, 49, 50};
const uint16_t tacm_isol_eql2[5] = {57, 53, 54, 55, 56};
const uint16_t tacm_isol_eqr2[5] = {63, 59, 60, 61, 62};
const uint16_t tacm_isol_eql3[5] = {78, 81, 82, 79, 80};
const uint16_t tacm_isol_eqr3[5] = {83, 86, 87, 84, 85};
const uint16_t tacm_isol_eql_i0[6] = {16, 3, 22, 34, 1, 13};
const uint16_t tacm_isol_eqr_i0[6] = {23, 6, 29, 43, 4, 14};
const uint16_t tacm_isol_eql_i1[6] = {52, 9, 64, 70, 7, 31};
const uint16_t tacm_isol_eqr_i1[6] = {58, 12, 65, 74, 10, 32};
const uint16_t tacm_isol_mixl[4] = {88, 89, 90, 44};
const uint16_t tacm_isol_mixr[4] = {92, 93, 94, 71};

uint16_t U(const UP_CBlock_s* block, int i) {
    return std::min(block->uprm[i], tUsrPrmLimit[i]);
}

void Send(UP_CBlock_s* block, const uint16_t* list, int count, const int16_t* words) {
    block->SendCoef(block, count, words, list);
}

// Designs one section for both channels. `doubleNumerator` shifts words 1 and 2 left by one bit;
// the result must still fit 16 signed bits, since 16384 would come out as -32768.
void Design(UP_CBlock_s* block, const uint16_t* left, const uint16_t* right, int kind, int frequency,
            bool doubleNumerator) {
    int16_t w[5] = {};
    up_SetIIR(block->sampleRate, 2, 1, 1, kind, frequency, 64, 7, w);
    if (doubleNumerator) {
        w[1] = static_cast<int16_t>(static_cast<uint16_t>(w[1]) << 1);
        w[2] = static_cast<int16_t>(static_cast<uint16_t>(w[2]) << 1);
    }
    Send(block, left, 5, w);
    Send(block, right, 5, w);
}

/** A band word: the gain times the level factor, scaled and held at the largest positive word (a word
 *  past it would wrap negative and invert the band). */
int16_t BandWord(int16_t g, int level, double scale, int multiple) {
    // Truncation comes before the multiple. With g 8192, level 64, scale 1.0 and multiple 2, the
    // product 1786.2 becomes 1786 and the word 3572. With g 16384 at level 127 the result is
    // 32768, which the clamp holds at 32767.
    const float product = static_cast<float>(g) * tb_iso_vol[level];
    const double scaled = scale == 1.0 ? static_cast<double>(product) : static_cast<double>(product) * scale;
    const double word = std::trunc(scaled) * multiple;
    return static_cast<int16_t>(std::clamp(word, -32768.0, 32767.0));
}

void Levels(UP_CBlock_s* block) {
    const bool on = U(block, 0) != 0;
    // The dry word and g take opposing codes: on gives 1 and 127, off gives 128 and 0. The dry
    // word is also cut to an eighth by the shift, and the hidden trim below reaches g alone.
    const auto d = static_cast<int16_t>(up_GetWetCoe(1, on ? 1 : 128, 64, 2) >> 3);
    const uint16_t h0 = std::clamp<uint16_t>(block->hprm[0], 52, 76);
    const int16_t g = up_GetWetCoe(1, on ? 127 : 0, h0, 2);
    // Parameters 4 to 6 are the kills for the bands whose levels are parameters 1 to 3; a kill
    // sends 0 whatever the level.
    const int16_t words[4] = {
        U(block, 4) == 1 ? int16_t{0} : BandWord(g, U(block, 1), 0.2865, 2),
        U(block, 5) == 1 ? int16_t{0} : BandWord(g, U(block, 2), 1.0, 2),
        U(block, 6) == 1 ? int16_t{0} : BandWord(g, U(block, 3), 0.2942, 4),
        d,
    };
    Send(block, tacm_isol_mixl, 4, words);
    Send(block, tacm_isol_mixr, 4, words);
}

}  // namespace

// Entries 0 to 63: (59 i / 8128)^2; 64: 0.2180452; 65 to 127: (1 - (127 - i) x 0.0084989)^2.
const float tb_iso_vol[128] = {
    0.0f,           5.26910226e-05f, 0.00021076409f, 0.00047421921f, 0.000843056361f,
    0.00131727557f, 0.00189687684f,  0.00258186017f, 0.00337222544f, 0.00426797289f,
    0.00526910229f, 0.00637561362f,  0.00758750737f, 0.00890478306f, 0.0103274407f,
    0.0118554803f,  0.0134889018f,   0.0152277062f,  0.0170718916f,  0.0190214589f,
    0.0210764091f,  0.0232367404f,   0.0255024545f,  0.0278735515f,  0.0303500295f,
    0.0329318903f,  0.0356191322f,   0.0384117551f,  0.0413097627f,  0.0443131514f,
    0.047421921f,   0.0506360717f,   0.0539556071f,  0.0573805235f,  0.0609108247f,
    0.0645465031f,  0.0682875663f,   0.0721340105f,  0.0760858357f,  0.0801430494f,
    0.0843056366f,  0.0885736123f,   0.0929469615f,  0.0974256992f,  0.102009818f,
    0.106699325f,   0.111494206f,    0.116394468f,   0.121400118f,   0.126511142f,
    0.131727561f,   0.137049347f,    0.142476529f,   0.148009092f,   0.15364702f,
    0.159390345f,   0.165239051f,    0.171193138f,   0.177252606f,   0.183417454f,
    0.189687684f,   0.196063295f,    0.202544287f,   0.209130675f,   0.218045205f,
    0.223793522f,   0.231906876f,    0.240164682f,   0.248566955f,   0.257113695f,
    0.265804887f,   0.27464056f,     0.283620685f,   0.292745262f,   0.302014321f,
    0.311427832f,   0.320985824f,    0.330688238f,   0.340535164f,   0.350526512f,
    0.360662341f,   0.370942622f,    0.381367385f,   0.3919366f,     0.402650267f,
    0.413508415f,   0.424511015f,    0.435658067f,   0.446949601f,   0.458385587f,
    0.469966054f,   0.481690973f,    0.493560344f,   0.505574167f,   0.517732501f,
    0.530035257f,   0.542482495f,    0.555074155f,   0.567810297f,   0.58069092f,
    0.593716025f,   0.606885552f,    0.620199561f,   0.633658051f,   0.647260964f,
    0.661008358f,   0.674900174f,    0.688936532f,   0.703117311f,   0.717442513f,
    0.731912255f,   0.74652642f,     0.761285067f,   0.776188135f,   0.791235685f,
    0.806427717f,   0.821764171f,    0.837245107f,   0.852870524f,   0.868640423f,
    0.884554744f,   0.900613546f,    0.916816771f,   0.933164477f,   0.949656665f,
    0.966293335f,   0.983074427f,    1.0f,
};

void u5m_IsolGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    // The size arguments are byte counts, not numbers of entries.
    up_MakeConstPrm(out, sizeof(tc_isol_coef), tc_isol_coef, sizeof(tc_isol_adrs), tc_isol_adrs, 0, nullptr,
                    0, nullptr);
}

void u5m_IsolPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID;
    } else if (which == 1) {
        out->count = 1;
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

uint16_t u5m_IsolVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    if (index < 0) {
        return 0;
    }
    if (what == UP_PRM_USER_MAX) {
        return index < 16 ? tUsrPrmLimit[index] : uint16_t{0};
    }
    if (what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) {
        return index != 0 ? uint16_t{0} : what == UP_PRM_HIDDEN_MAX ? uint16_t{76} : uint16_t{52};
    }
    // UP_PRM_USER_MIN ends here too, as the minimum of each user parameter is 0.
    return 0;
}

uint16_t u5m_IsolTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{0x7300} : uint16_t{0};
}

void u5m_Isolator(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        // Two sections share frequency code 26 and two share 45, each pair made of kinds 5 and 4.
        // To move a split frequency, change both calls of its pair.
        Design(block, tacm_isol_eql0, tacm_isol_eqr0, 5, 26, false);
        Design(block, tacm_isol_eql1, tacm_isol_eqr1, 4, 26, false);
        Design(block, tacm_isol_eql2, tacm_isol_eqr2, 5, 45, false);
        Design(block, tacm_isol_eql3, tacm_isol_eqr3, 4, 45, true);
        // These words are constants and do not follow the sample rate, unlike the four designs
        // above.
        const int16_t first[6] = {31472, 933, 933, 933, 23101, -32768};
        const int16_t second[6] = {22760, 8592, 8592, 8592, 23101, -32768};
        Send(block, tacm_isol_eql_i0, 6, first);
        Send(block, tacm_isol_eqr_i0, 6, first);
        Send(block, tacm_isol_eql_i1, 6, second);
        Send(block, tacm_isol_eqr_i1, 6, second);
        Levels(block);
        // Levels reads user parameters 0 to 6 and hidden parameter 0, so a change at another index
        // has nothing to send.
        block->hold = 0;
    } else if ((mode == UP_ENTRY_USER && index >= 0 && index <= 6) ||
               (mode == UP_ENTRY_HIDDEN && index == 0)) {
        Levels(block);
    }
}

void u5m_Isol(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        // Narrowing to eight bits turns an index of -1 into 255, which fails the range test in
        // u5m_Isolator.
        u5m_Isolator(block, static_cast<uint8_t>(mode), static_cast<uint8_t>(index));
    }
}

const uint8_t tmm_isol[1152] = {};
const uint16_t u5m_Isol_input_step[8] = {13, 14, 44, 71, 0, 0, 0, 0};

const UP_EffectList u5m_IsolList = {1,        u5m_IsolGetConstPrm, u5m_IsolVarPrmInfo, u5m_Isol,
                                    tmm_isol, u5m_IsolPrmInfo,     u5m_IsolTypInfo,    u5m_Isol_input_step};
