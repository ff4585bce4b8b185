/*
 * Runs every buffer kernel in its vector and scalar forms against a plain loop and compares whole
 * buffers, not just the elements asked for. Each row of kKernels pairs a kernel call with its
 * reference; Page supplies identical data to both, and ExpectSame compares the results. One suite
 * crosses the rows with a range of counts, another feeds them NaN and infinity, and the last tests
 * hold hand-worked values and a ramp whose steps are exact. Each run starts from a fresh Page,
 * since many kernels add to what the output already holds.
 */
#include <hlib_buf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using hlib::Form;

constexpr int32_t kCapacity = 72;  // the largest count, 67, and guard elements past it
// Far from anything the kernels make out of inputs near ±1, so a stray write past the count can't
// pass for it.
constexpr float kGuard = 12345.0f;
// All eight differ, so a kernel that took one gain or step for another would give a different
// output. The steps are small: after 66 of them kG has gone from 0.7 to about 0.614.
constexpr float kG = 0.7f, kDg = -0.0013f, kG2 = 0.3f, kDg2 = 0.0021f, kG3 = -0.45f, kDg3 = 0.0009f,
                kG4 = 1.1f, kDg4 = -0.004f;

/** Inputs a, b, c and outputs oA, oB of one call. */
struct Bufs {
    // May be the same address as oA, and b the same as oB, when a kernel runs in place.
    const float* a;
    const float* b;
    const float* c;
    float* oA;
    float* oB;
};

using Run = void (*)(const Bufs&, int32_t n, Form form);

// One kernel with its reference. Both are plain function pointers, which the capture-free lambdas
// of the table convert to, so a case is cheap to copy into the test parameters.
struct KernelCase {
    const char* name;
    Run run;
    /** A plain per-element loop with the same operation (gains formed as g + i·dg). */
    Run reference;
    // Chooses how results are compared: a ramped kernel gets a small tolerance and skips the
    // bit-for-bit check between the two forms.
    bool ramped;
    /** Whether a NaN input gives a NaN output at its element. */
    bool passesNaN;
};

// The form is a template argument of the kernels but a run-time value in the tests, so a branch
// has to name both instances. The macro relies on a variable called form at the place of use, and
// the argument list passed through it picks the overload.
#define BOTH_FORMS(kernel, ...)            \
    if (form == Form::vector) {            \
        kernel<Form::vector>(__VA_ARGS__); \
    } else {                               \
        kernel<Form::scalar>(__VA_ARGS__); \
    }

// Forms the gain from the index each time instead of adding the step again and again, so rounding
// doesn't build up: element 10 of kG and kDg is 0.7 − 0.013 = 0.687.
float Ramp(float g, float dg, int32_t i) {
    return g + static_cast<float>(i) * dg;
}

/** trunc(v × 2^31) as a signed 32-bit integer, INT32_MIN outside that range, reckoned in double. */
int64_t Fixed31(float v) {
    // A float has 24 significant bits, so the product with 2^31 is exact in double.
    const double s = static_cast<double>(v) * 2147483648.0;
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // in INT32_MIN. 1.0 becomes 2^31, one past the largest value, and takes the same way out.
    if (!(s >= -2147483648.0 && s < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int64_t>(std::trunc(s));
}

// Brings a sum of two fixed-point values back into 32 bits and divides by 2^31. 0.75 + 0.5 is
// 2684354560, past 2^31; less 2^32 that is −1610612736, or −0.75.
float FromFixed31(int64_t v) {
    // % keeps the sign of its left operand, so a negative sum needs 2^32 added and a second % to
    // land in 0 to 2^32 − 1.
    int64_t wrapped = ((v % 4294967296LL) + 4294967296LL) % 4294967296LL;
    if (wrapped >= 2147483648LL) {
        wrapped -= 4294967296LL;
    }
    return static_cast<float>(static_cast<double>(wrapped) / 2147483648.0);
}

// clang-format off
const KernelCase kKernels[] = {
    {"MulRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulRep, x.a, kG, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = x.a[i] * kG; }, false, true},
    {"MulRepRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulRep, x.a, kG, kDg, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = x.a[i] * Ramp(kG, kDg, i); }, true, true},
    {"MulRepGains", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulRep, x.a, x.c, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = x.a[i] * x.c[i]; }, false, true},
    {"MulRepTwo", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulRep, x.a, kG, x.b, kG2, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { x.oA[i] = x.a[i] * kG; x.oB[i] = x.b[i] * kG2; } }, false, true},
    {"MulRepTwoRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulRep, x.a, kG, kDg, x.b, kG2, kDg2, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { x.oA[i] = x.a[i] * Ramp(kG, kDg, i); x.oB[i] = x.b[i] * Ramp(kG2, kDg2, i); } }, true, true},
    {"MulAdd", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulAdd, x.a, kG, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += x.a[i] * kG; }, false, true},
    {"MulAddRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulAdd, x.a, kG, kDg, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += x.a[i] * Ramp(kG, kDg, i); }, true, true},
    {"MulAddGains", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulAdd, x.a, x.c, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += x.a[i] * x.c[i]; }, false, true},
    {"MulAddTwo", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulAdd, x.a, kG, x.b, kG2, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { x.oA[i] += x.a[i] * kG; x.oB[i] += x.b[i] * kG2; } }, false, true},
    {"MulAddTwoRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MulAdd, x.a, kG, kDg, x.b, kG2, kDg2, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { x.oA[i] += x.a[i] * Ramp(kG, kDg, i); x.oB[i] += x.b[i] * Ramp(kG2, kDg2, i); } }, true, true},
    {"MixRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MixRep, x.a, kG, x.b, kG2, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = x.a[i] * kG + x.b[i] * kG2; }, false, true},
    {"MixRepRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MixRep, x.a, kG, kDg, x.b, kG2, kDg2, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = x.a[i] * Ramp(kG, kDg, i) + x.b[i] * Ramp(kG2, kDg2, i); }, true, true},
    {"MixAdd", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MixAdd, x.a, kG, x.b, kG2, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += x.a[i] * kG + x.b[i] * kG2; }, false, true},
    {"MixAddRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MixAdd, x.a, kG, kDg, x.b, kG2, kDg2, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += x.a[i] * Ramp(kG, kDg, i) + x.b[i] * Ramp(kG2, kDg2, i); }, true, true},
    {"XfdRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_XfdRep, x.a, kG, kG2, x.b, kG3, kG4, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float p = x.a[i], q = x.b[i]; x.oA[i] = p * kG + q * kG4; x.oB[i] = p * kG2 + q * kG3; } }, false, true},
    {"XfdRepRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_XfdRep, x.a, kG, kDg, kG2, kDg2, x.b, kG3, kDg3, kG4, kDg4, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float p = x.a[i], q = x.b[i]; x.oA[i] = p * Ramp(kG, kDg, i) + q * Ramp(kG4, kDg4, i); x.oB[i] = p * Ramp(kG2, kDg2, i) + q * Ramp(kG3, kDg3, i); } }, true, true},
    {"XfdAdd", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_XfdAdd, x.a, kG, kG2, x.b, kG3, kG4, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float p = x.a[i], q = x.b[i]; x.oA[i] += p * kG + q * kG4; x.oB[i] += p * kG2 + q * kG3; } }, false, true},
    {"XfdAddRamped", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_XfdAdd, x.a, kG, kDg, kG2, kDg2, x.b, kG3, kDg3, kG4, kDg4, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float p = x.a[i], q = x.b[i]; x.oA[i] += p * Ramp(kG, kDg, i) + q * Ramp(kG4, kDg4, i); x.oB[i] += p * Ramp(kG2, kDg2, i) + q * Ramp(kG3, kDg3, i); } }, true, true},
    {"SplRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_SplRep, x.a, kG, kG2, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float p = x.a[i]; x.oA[i] = p * kG; x.oB[i] = p * kG2; } }, false, true},
    {"LmtRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_LmtRep, x.a, -0.5f, 0.25f, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = std::isnan(x.a[i]) ? x.a[i] : std::min(std::max(x.a[i], -0.5f), 0.25f); }, false, true},
    {"MstRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_MstRep, x.a, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float v = x.a[i]; x.oA[i] = v >= 0.0f ? v - 0.5f * (v * v) : v + 0.5f * (v * v); } }, false, true},
    {"SetRepValue", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_SetRep, 0.375f, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = 0.375f; }, false, false},
    {"SetRepCopy", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_SetRep, x.a, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = x.a[i]; }, false, true},
    {"SetAddValue", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_SetAdd, 0.375f, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += 0.375f; }, false, false},
    {"SetAddArray", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_SetAdd, x.a, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] += x.a[i]; }, false, true},
    {"WrpRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_WrpRep, x.a, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = FromFixed31(Fixed31(x.a[i])); }, false, false},
    {"WrpRepOffset", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_WrpRep, x.a, x.b, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = FromFixed31(Fixed31(x.a[i]) + Fixed31(x.b[i])); }, false, false},
    {"ItpIdx", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_ItpIdx, x.a, 8.5f, x.oA, x.oB, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float v = x.a[i] * 8.5f; x.oA[i] = std::trunc(v); x.oB[i] = v - std::trunc(v); } }, false, true},
    {"ItpRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_ItpRep, x.a, x.b, x.c, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) { const float p = x.a[i]; x.oA[i] = p + (x.b[i] - p) * x.c[i]; } }, false, true},
    {"AbsRep", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_AbsRep, x.a, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = std::fabs(x.a[i]); }, false, true},
    {"AbsRepLimit", [](const Bufs& x, int32_t n, Form form) { BOTH_FORMS(hlib_buf_AbsRep, x.a, 0.5f, x.oA, n) },
     [](const Bufs& x, int32_t n, Form) { for (int32_t i = 0; i < n; ++i) x.oA[i] = std::isnan(x.a[i]) ? x.a[i] : std::min(std::fabs(x.a[i]), 0.5f); }, false, true},
};
// clang-format on

constexpr int32_t kCounts[] = {0, 1, 3, 4, 5, 63, 64, 67};

/** Inputs and outputs of one run, filled the same way every time. */
struct Page {
    std::vector<float> a, b, c, oA, oB;
    // Both outputs start as guard values over their whole length; the second loop then replaces
    // the first 67.
    Page() : a(kCapacity), b(kCapacity), c(kCapacity), oA(kCapacity, kGuard), oB(kCapacity, kGuard) {
        for (int32_t i = 0; i < kCapacity; ++i) {
            const auto x = static_cast<float>(i);
            a[static_cast<size_t>(i)] = std::sin(0.37f * x + 0.1f) * 1.05f;  // a few beyond ±1 too
            b[static_cast<size_t>(i)] = std::cos(0.91f * x) * 0.8f;
            // Stays between 0 and 1, since the same array serves as per-element gains and as the
            // fraction in ItpRep.
            c[static_cast<size_t>(i)] = 0.5f + 0.5f * std::sin(1.3f * x);
        }
        // Outputs that are added to start from a known level, and past the count stay untouched.
        for (int32_t i = 0; i < 67; ++i) {
            // Element 10 starts at 0.15 in oA and at 0.075 in oB, so an adding kernel that
            // overwrote its output would be caught.
            oA[static_cast<size_t>(i)] = 0.25f - 0.01f * static_cast<float>(i);
            oB[static_cast<size_t>(i)] = -0.125f + 0.02f * static_cast<float>(i);
        }
    }
    // The pointers lead into this page's own vectors, so the page has to outlive the call and its
    // vectors must not be resized meanwhile.
    Bufs Separate() { return {a.data(), b.data(), c.data(), oA.data(), oB.data()}; }
    /** Outputs in the place of the inputs they are computed from. */
    Bufs InPlace() {
        // The input is copied over the whole output, guards included. Past the count the elements
        // then hold input values, which still compare equal between two pages filled alike.
        oA = a;
        oB = b;
        // a and oA are one address, as are b and oB; c stays separate because no kernel writes
        // there.
        return {oA.data(), oB.data(), c.data(), oA.data(), oB.data()};
    }
};

// Compares all 72 elements and not just the first n, so a write past the count counts as a
// mismatch too.
void ExpectSame(const std::vector<float>& got, const std::vector<float>& want, bool ramped,
                const char* what) {
    for (size_t i = 0; i < got.size(); ++i) {
        if (ramped) {
            // Gains formed by repeated addition may differ from g + i·dg in the last bits.
            EXPECT_NEAR(got[i], want[i], 4e-6f) << what << " element " << i;
        } else {
            // Float equality takes −0.0 and 0.0 as equal; the byte comparison in the kernel test
            // is what tells them apart.
            EXPECT_EQ(got[i], want[i]) << what << " element " << i;
        }
    }
}

// Each kernel is crossed with each count: 0 does nothing, 1 and 3 are tail alone, 4 is one full
// group, 5 a group and a tail, and 63, 64 and 67 repeat this around a longer block.
class KernelTest : public ::testing::TestWithParam<std::tuple<KernelCase, int32_t>> {};

TEST_P(KernelTest, EqualsAPlainLoopInBothFormsAndInPlaceAndTouchesNothingPastTheCount) {
    const auto& [kernel, n] = GetParam();
    Page want;
    // The references ignore the form, so one result serves both rounds of the loop below.
    kernel.reference(want.Separate(), n, Form::vector);

    for (const Form form : {Form::vector, Form::scalar}) {
        const char* formName = form == Form::vector ? "vector" : "scalar";
        // A new page for each form: the adding kernels change their output, and a second run on
        // the same page would add twice.
        Page got;
        kernel.run(got.Separate(), n, form);
        ExpectSame(got.oA, want.oA, kernel.ramped, formName);
        ExpectSame(got.oB, want.oB, kernel.ramped, formName);

        Page inPlaceWant;
        // In place needs a reference of its own, because adding kernels now start from the input
        // and not from the known levels: MulAdd gives a + 0.7a. The references with two outputs
        // that mix both inputs read the pair into locals before they write.
        kernel.reference(inPlaceWant.InPlace(), n, form);
        Page inPlace;
        kernel.run(inPlace.InPlace(), n, form);
        ExpectSame(inPlace.oA, inPlaceWant.oA, kernel.ramped, "in place");
        ExpectSame(inPlace.oB, inPlaceWant.oB, kernel.ramped, "in place");
    }
    // Ramped kernels are left out, since the two forms may build their gains along different sums
    // and differ in the last bits.
    if (!kernel.ramped) {
        // One formula: the groups and the one-at-a-time form agree bit for bit, signed zeros included.
        Page vector;
        Page scalar;
        kernel.run(vector.Separate(), n, Form::vector);
        kernel.run(scalar.Separate(), n, Form::scalar);
        // Bytes over the full capacity, so the sign of a zero and the elements past the count both
        // take part.
        EXPECT_EQ(0, std::memcmp(vector.oA.data(), scalar.oA.data(), sizeof(float) * kCapacity));
        EXPECT_EQ(0, std::memcmp(vector.oB.data(), scalar.oB.data(), sizeof(float) * kCapacity));
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelTest,
                         ::testing::Combine(::testing::ValuesIn(kKernels), ::testing::ValuesIn(kCounts)),
                         [](const auto& param_info) {
                             // Gives names such as MulRep_n67, which stay unique because each
                             // kernel name occurs once and each count once.
                             return std::string(std::get<0>(param_info.param).name) + "_n" +
                                    std::to_string(std::get<1>(param_info.param));
                         });

class KernelNonFiniteTest : public ::testing::TestWithParam<KernelCase> {};

// The effect core keeps non-finite samples out; should one arrive, it passes as IEEE arithmetic has it
// and nothing else changes.
TEST_P(KernelNonFiniteTest, NonFiniteSamplesPassWithoutHarm) {
    const KernelCase& kernel = GetParam();
    // 5 and 67 leave a tail behind the groups of four; 64 has none, so its last NaN sits inside a
    // group.
    for (const int32_t n : {5, 64, 67}) {
        for (const Form form : {Form::vector, Form::scalar}) {
            Page page;
            page.a[1] = std::numeric_limits<float>::quiet_NaN();  // in a group
            // For a count of 5 this is also the last element, and the NaN written next replaces
            // the infinity.
            page.a[4] = std::numeric_limits<float>::infinity();
            page.a[static_cast<size_t>(n - 1)] =
                std::numeric_limits<float>::quiet_NaN();  // the tail for 5, 67
            kernel.run(page.Separate(), n, form);
            // Not all kernels can pass NaN on: the constant ones don't read a, and the wrapping
            // ones turn it into a fixed-point value first.
            if (kernel.passesNaN) {
                EXPECT_TRUE(std::isnan(page.oA[1])) << n;
                EXPECT_TRUE(std::isnan(page.oA[static_cast<size_t>(n - 1)])) << n;
            }
            // A page no kernel has seen gives the expected contents past the count: starting
            // levels up to element 66, guard values after that.
            const Page untouched;
            for (size_t i = static_cast<size_t>(n); i < kCapacity; ++i) {
                EXPECT_EQ(page.oA[i], untouched.oA[i]) << n << " element " << i;
                EXPECT_EQ(page.oB[i], untouched.oB[i]) << n << " element " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelNonFiniteTest, ::testing::ValuesIn(kKernels),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A kernel with inputs and results worked out by hand, independent of the reference loops above.
struct ValueCase {
    const char* name;
    // A common signature for kernels with one output or two; rows without a second output leave
    // that parameter unnamed.
    void (*run)(const float* in, float* out, float* second, int32_t n);
    std::vector<float> in;
    std::vector<float> out;
    // Empty where the kernel has no second output, and the test then skips that comparison.
    std::vector<float> second;
};

// With the limits crossed the upper one wins, as it is applied last: raised to 0.5, then cut to
// −0.25. For MstRep, 1 − 0.5 × 1 = 0.5 and 0.5 − 0.5 × 0.25 = 0.375, with the sign mirrored for
// negative input.
const ValueCase kValues[] = {
    {"LmtRepLowAboveHighGivesHigh",
     [](const float* in, float* out, float*, int32_t n) { hlib_buf_LmtRep(in, 0.5f, -0.25f, out, n); },
     {-2.0f, -0.3f, 0.0f, 0.4f, 0.9f},
     {-0.25f, -0.25f, -0.25f, -0.25f, -0.25f},
     {}},
    // 2^31 and more, and below -2^31, do not fit: they read as the most negative fraction.
    {"WrpRepWrapsOutOfRangeToMinusOne",
     [](const float* in, float* out, float*, int32_t n) { hlib_buf_WrpRep(in, out, n); },
     {0.5f, 1.0f, -1.5f, -1.0f, 2.0f},
     {0.5f, -1.0f, -1.0f, -1.0f, -1.0f},
     {}},
    {"WrpRepOffsetWrapsAround",
     [](const float* in, float* out, float*, int32_t n) {
         // One offset for each of the row's five inputs, so the two lists must keep the same
         // length. −0.75 − 0.5 = −1.25 wraps up to 0.75, and 0.5 + 0.5 = 1.0 wraps to −1.0.
         const float offset[] = {0.5f, 0.5f, -0.5f, 0.25f, 0.5f};
         hlib_buf_WrpRep(in, offset, out, n);
     },
     {0.75f, -0.25f, -0.75f, 0.5f, 0.5f},
     {-0.75f, 0.25f, 0.75f, 0.75f, -1.0f},
     {}},
    {"ItpIdxTruncatesTowardZero",
     [](const float* in, float* out, float* second, int32_t n) { hlib_buf_ItpIdx(in, 1.0f, out, second, n); },
     {-1.25f, 2.75f, 0.5f, -0.5f, 3.0f},
     {-1.0f, 2.0f, 0.0f, 0.0f, 3.0f},
     {-0.25f, 0.75f, 0.5f, -0.5f, 0.0f}},
    {"MstRepHalvesTheEnds",
     [](const float* in, float* out, float*, int32_t n) { hlib_buf_MstRep(in, out, n); },
     {1.0f, -1.0f, 0.5f, -0.5f, 0.0f},
     {0.5f, -0.5f, 0.375f, -0.375f, 0.0f},
     {}},
};

class KernelValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(KernelValueTest, GivesTheValuesOfItsDefinition) {
    const ValueCase& c = GetParam();
    // Five elements: one group of four and one element of tail, so both paths answer.
    std::vector<float> out(c.in.size(), kGuard);
    // Allocated for every row, so a kernel with two outputs has somewhere to write; the guard
    // values are left over where there is one output.
    std::vector<float> second(c.in.size(), kGuard);
    c.run(c.in.data(), out.data(), second.data(), static_cast<int32_t>(c.in.size()));
    // Vector equality uses float ==, so the −0.0 that truncating −0.5 yields matches the stated
    // 0.0.
    EXPECT_EQ(out, c.out);
    if (!c.second.empty()) {
        EXPECT_EQ(second, c.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, KernelValueTest, ::testing::ValuesIn(kValues),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Complements the tolerance used for ramped kernels elsewhere: with a step that is a power of two
// no sum is rounded, so any difference is a wrong gain and not lost bits.
TEST(KernelRamp, ExactStepsGiveExactGainsAcrossGroupsAndTail) {
    // With a step of 1/64 from 0 every lane sum is exact: sample i gets i/64 in the groups and the tail.
    std::vector<float> ones(67, 1.0f);
    std::vector<float> out(67, kGuard);
    // With every input 1.0 and a start gain of 0, each output is the gain itself.
    hlib_buf_MulRep(ones.data(), 0.0f, 1.0f / 64.0f, out.data(), 67);
    for (int32_t i = 0; i < 67; ++i) {
        // Checked without tolerance over all 67 elements; the last one is 66/64 = 1.03125, which a
        // float holds exactly.
        EXPECT_EQ(out[static_cast<size_t>(i)], static_cast<float>(i) / 64.0f) << i;
    }
}

}  // namespace
