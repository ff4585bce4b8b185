/*
 * Checks the scalar and vector forms of several signal primitives against each other, and then
 * pins single numeric behaviours. The first half crosses a table of primitives with a list of
 * sample counts; an entry builds fresh objects, gives both forms the same coefficients and runs
 * one of them, so no filter or envelope state passes from one run to the next. Outputs are
 * compared bit for bit over a buffer that is longer than the run and filled with a guard value.
 * The second half is a table of self-contained checks with hand-computed results for bounds,
 * thresholds, tails and release. Vector routines work in groups of four samples, which is why so
 * many counts here are not multiples of four.
 */
#include <sef_nonlinear.h>
#include <sef_saturation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace heff::dmi::up::sef;

// Lies far outside what the test signals reach (at most 1.3 in size), so a cell that still holds
// it was not written.
constexpr float kGuard = 12345.0f;
// Five more than the largest count in kCounts, so guard cells remain behind the longest run.
constexpr int32_t kCapacity = 72;

// A sine that advances 0.29 rad per sample, about 21.7 samples per cycle, so the buffer holds a
// little over three cycles. With scale 1.3 the peaks pass 1, which drives the clipping paths as
// well as the linear ones.
std::vector<float> Signal(float scale, float phase) {
    std::vector<float> v(kCapacity);
    for (int32_t i = 0; i < kCapacity; ++i) {
        v[static_cast<size_t>(i)] = scale * std::sin(0.29f * static_cast<float>(i) + phase);
    }
    return v;
}

/** Sets the same coefficients on both forms of a primitive. */
template <class P>
void Configure(P& clip);

// The general template is only declared. A primitive without its own specialisation therefore
// compiles but fails at link time, so a new one needs a Configure here.
template <>
void Configure(Clip30Cpp& c) {
    c.SetUP0(1.8f), c.SetUP1(1.3f), c.SetSC0(0.9f), c.SetSC1(1.6f), c.SetSC2(1.4f), c.SetSC3(1.2f),
        c.SetSC4(1.1f);
    c.SetMX0(0.3f), c.SetMX1(0.25f), c.SetMX2(0.2f), c.SetMX3(0.15f), c.SetMX4(0.1f), c.SetDWN(1.5f);
}

template <>
void Configure(ClipVLCpp& c) {
    c.SetOVDR1(2.5f), c.SetOVDR2(1.5f), c.SetOUTG(0.8f), c.SetSQOFST(0.1f), c.SetHPFC_0(0.05f),
        c.SetHPFC_1(0.05f);
    c.SetSQMIX_0(0.4f), c.SetSQMIX_1(0.4f), c.SetSHF(0.9f), c.SetOFST(0.05f), c.SetAA2(-0.3f), c.SetBB2(0.1f);
    c.SetCC2(1.2f);
}

template <>
void Configure(Gain30Cpp& c) {
    c.SetDL(0.6f), c.SetEL(0.5f), c.SetCL(0.4f);
}

template <>
void Configure(EnvDynaCpp& c) {
    c.SetCL(1.5f), c.SetCR(0.7f), c.SetTHSH(0.2f), c.SetZERO(0.01f), c.SetTS_0(0.9f), c.SetTS_1(0.9f);
    c.SetAT(0.3f), c.SetRR(0.05f), c.SetRT(0.02f), c.SetGR(0.1f), c.SetONE_0(1.2f), c.SetONE_1(1.0f);
    c.SetLOFT(0.05f), c.SetDIR0(0.6f), c.SetDIR1(0.4f), c.SetOutL(0.1f);
}

struct FormsCase {
    const char* name;
    /** Runs the scalar (false) or vector (true) form over n samples from fresh objects into out. */
    void (*run)(bool vector, const float* a, const float* b, float* out, int32_t n);
};

// The call receives the scalar base by reference, so the vector code is reached through virtual
// dispatch. If a processing method were not virtual, both runs would take the scalar code and the
// comparison would prove nothing.
template <class Scalar, class Vector, class Call>
void RunForm(bool vector, Call call) {
    Scalar s;
    Vector v;
    Configure(static_cast<Scalar&>(s));
    // The cast makes P deduce to the scalar class, whose specialisation exists. Passing v itself
    // would deduce the vector class, for which none is defined.
    Configure(static_cast<Scalar&>(v));
    if (vector) {
        call(v);
    } else {
        call(s);
    }
}

const FormsCase kForms[] = {
    {"Clip30",
     [](bool vector, const float* a, const float*, float* out, int32_t n) {
         RunForm<Clip30Cpp, Clip30>(vector, [&](Clip30Cpp& c) { c.Process(a, out, n); });
     }},
    {"ClipVLAsim",
     [](bool vector, const float* a, const float*, float* out, int32_t n) {
         RunForm<ClipVLCpp, ClipVL>(vector, [&](ClipVLCpp& c) { c.ProcessAsim(a, out, n); });
     }},
    {"ClipVLVdst",
     [](bool vector, const float* a, const float*, float* out, int32_t n) {
         RunForm<ClipVLCpp, ClipVL>(vector, [&](ClipVLCpp& c) { c.ProcessVdst(a, out, n); });
     }},
    {"Gain30",
     [](bool vector, const float* a, const float* b, float* out, int32_t n) {
         RunForm<Gain30Cpp, Gain30>(vector, [&](Gain30Cpp& c) { c.Process(a, b, out, n); });
     }},
    {"EnvDynaDFlg",
     [](bool vector, const float* a, const float* b, float* out, int32_t n) {
         RunForm<EnvDynaCpp, EnvDyna>(vector, [&](EnvDynaCpp& c) { c.ProcessDFlg(a, b, out, n); });
     }},
    {"EnvDynaDFlgSwitchedOff",
     [](bool vector, const float* a, const float* b, float* out, int32_t n) {
         RunForm<EnvDynaCpp, EnvDyna>(vector, [&](EnvDynaCpp& c) {
             // Comes after Configure, so the switch is the only setting that differs from the
             // EnvDynaDFlg entry.
             c.SetSW(false);
             c.ProcessDFlg(a, b, out, n);
         });
     }},
    {"EnvDynaMCmp",
     [](bool vector, const float* a, const float* b, float* out, int32_t n) {
         RunForm<EnvDynaCpp, EnvDyna>(vector, [&](EnvDynaCpp& c) { c.ProcessMCmp(a, b, out, n); });
     }},
    {"EnvDynaTkm",
     [](bool vector, const float* a, const float*, float* out, int32_t n) {
         RunForm<EnvDynaCpp, EnvDyna>(vector, [&](EnvDynaCpp& c) { c.ProcessTkm(a, out, n); });
     }},
};

// Chosen around the group of four: 0 is empty, 1 and 3 have no whole group, 4 is exactly one, 5 is
// one plus a single tail sample, 64 is sixteen groups and 67 is sixteen plus a tail of three.
constexpr int32_t kCounts[] = {0, 1, 3, 4, 5, 64, 67};

class FormsTest : public ::testing::TestWithParam<std::tuple<FormsCase, int32_t>> {};

TEST_P(FormsTest, ScalarAndVectorFormsGiveTheSameSamples) {
    const auto& [primitive, n] = GetParam();
    const auto a = Signal(1.3f, 0.2f);
    const auto b = Signal(0.9f, 1.1f);
    std::vector<float> scalar(kCapacity, kGuard), vector(kCapacity, kGuard);
    primitive.run(false, a.data(), b.data(), scalar.data(), n);
    primitive.run(true, a.data(), b.data(), vector.data(), n);
    // Compares bits, not values, so 0.0 against -0.0 would fail. It spans the whole capacity, so
    // the guard cells of the scalar run are covered too.
    EXPECT_EQ(0, std::memcmp(scalar.data(), vector.data(), sizeof(float) * kCapacity));
    for (int32_t i = std::max(n, 0); i < kCapacity; ++i) {
        EXPECT_EQ(vector[static_cast<size_t>(i)], kGuard) << i;
    }
    // In place alike.
    std::vector<float> inPlace = a;
    // Input and output are the same buffer, so a group must be read before it is overwritten. The
    // reference is the scalar result from separate buffers.
    primitive.run(true, inPlace.data(), b.data(), inPlace.data(), n);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(inPlace[static_cast<size_t>(i)], scalar[static_cast<size_t>(i)]) << i;
    }
}

// Eight primitives by seven counts give 56 tests. The names, such as Clip30_n67, must be unique
// and use only letters, digits and underscores, or the test library rejects them.
INSTANTIATE_TEST_SUITE_P(Primitives, FormsTest,
                         ::testing::Combine(::testing::ValuesIn(kForms), ::testing::ValuesIn(kCounts)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_n" +
                                    std::to_string(std::get<1>(param_info.param));
                         });

struct NonlinearCase {
    const char* name;
    void (*check)();
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// NonlinearCase.
const NonlinearCase kNonlinear[] = {
    {"Clip30WithUnitStagesIsAPlainClip",
     [] {
         Clip30 c;
         for (auto set : {&Clip30Cpp::SetUP0, &Clip30Cpp::SetUP1, &Clip30Cpp::SetSC0, &Clip30Cpp::SetSC1,
                          &Clip30Cpp::SetSC2, &Clip30Cpp::SetSC3, &Clip30Cpp::SetSC4, &Clip30Cpp::SetMX0,
                          &Clip30Cpp::SetDWN}) {
             (c.*set)(1.0f);
         }
         const std::vector<float> in{-3.0f, -1.0f, -0.5f, 0.25f, 0.99999f, 1.0f, 7.0f};
         std::vector<float> out(in.size());
         c.Process(in.data(), out.data(), static_cast<int32_t>(in.size()));
         // The range is lopsided: the bottom is exactly -1, while the top is s_fOVmax, on which
         // even 0.99999 lands. Seven samples cover one group of four and a tail of three.
         EXPECT_EQ(out, (std::vector<float>{-1.0f, -1.0f, -0.5f, 0.25f, s_fOVmax, s_fOVmax, s_fOVmax}));
     }},
    {"ClipVLSquareOfMinusOneIsTheLargestFractionNotNegative",
     [] {
         ClipVLCpp c;
         c.SetSQOFST(0.0f);
         c.SetHPFC_0(0.5f);
         c.SetHPFC_1(1.0f);  // stores 0: h = clamp(0.5·s)
         c.SetSQMIX_0(1.0f);
         c.SetSQMIX_1(1.0f);  // stores 0: no dry part
         const float in[1] = {-1.0f};
         float out[1];
         c.ProcessMainAsim(in, out, 1);
         // A square that wrapped to -1, as fixed-point arithmetic can, would give -0.5 here.
         EXPECT_EQ(c.h, 0.5f);
         EXPECT_EQ(out[0], 0.5f);
     }},
    {"EnvDynaGateReplacesAValueEqualToTheThresholdInBothForms",
     [] {
         EnvDynaCpp s;
         EnvDyna v;
         // The cast gives both list elements one type; without it the braced list could not be
         // deduced.
         for (EnvDynaCpp* e : {&s, static_cast<EnvDynaCpp*>(&v)}) {
             e->SetTHSH(0.25f);
             e->SetZERO(-0.125f);
         }
         // The value equal to the threshold stands in the first and last place of the group of
         // four and again in the tail, while 0.5 must pass unchanged.
         const std::vector<float> in{0.25f, 0.5f, 0.1f, 0.25f, 0.25f};
         const std::vector<float> want{-0.125f, 0.5f, -0.125f, -0.125f, -0.125f};
         std::vector<float> outS(5), outV(5, kGuard);
         s.ProcessTh(in.data(), outS.data(), 5);
         EXPECT_EQ(outS, want);
         v.ProcessVectorTh(in.data(), outV.data(), 5);  // the group of four only
         EXPECT_EQ(std::vector<float>(outV.begin(), outV.begin() + 4),
                   std::vector<float>(want.begin(), want.begin() + 4));
         EXPECT_EQ(outV[4], kGuard);
     }},
    {"Gain30TailTakesElements64To66OfBothInputs",
     [] {
         Gain30 g;
         g.SetDL(1.0f);
         g.SetCL(0.5f);
         // The first 64 elements are zero, so a tail that read either input from the start would
         // lose a term. For i = 65: a = 0.2, b = 0.5, giving 0.2 + 0.5 · 0.1 = 0.25.
         std::vector<float> a(67, 0.0f), b(67, 0.0f), out(67, kGuard);
         for (size_t i = 64; i < 67; ++i) {
             a[i] = 0.1f * static_cast<float>(i - 63);
             b[i] = 0.5f;
         }
         g.Process(a.data(), b.data(), out.data(), 67);
         for (size_t i = 64; i < 67; ++i) {
             EXPECT_EQ(out[i], a[i] + 0.5f * (b[i] * a[i])) << i;
         }
         EXPECT_EQ(out[63], 0.0f);
     }},
    {"EnvDynaGrowthOfZeroHoldsTheReleaseCoefficient",
     [] {
         EnvDynaCpp e;
         e.SetGR(0.0f);
         EXPECT_EQ(e.GR, 1.0f);
         e.SetTS_0(1.0f);
         e.SetTS_1(1.0f);
         e.SetRT(0.5f);
         e.SetRR(0.5f);
         e.SetAT(0.5f);
         e.y = 0.5f;
         e.z = 0.5f;  // the release coefficient the last rise left
         const float in[3] = {0.0f, 0.0f, 0.0f};
         float out[3];
         e.ProcessMain(in, out, 3);
         // Falling every sample: z stays RT, c = RR·RT, y moves by the reduced e times c.
         EXPECT_EQ(e.z, 0.5f);
         // The step from y = 0.5 to the input 0 is -0.5, and c = 0.5 · 0.5 = 0.25, so the first
         // output is 0.375.
         EXPECT_EQ(out[0], 0.5f + (-0.5f) * 0.25f);
     }},
    {"VectorEntriesWithThreeSamplesRunTheScalarFormsOnly",
     [] {
         Clip30 c;
         Configure(static_cast<Clip30Cpp&>(c));
         const std::vector<float> in{0.9f, -0.4f, 0.2f};
         std::vector<float> out(3, kGuard);
         c.ProcessVector(in.data(), out.data(), 3);
         EXPECT_EQ(out, std::vector<float>(3, kGuard));  // no whole group: the vector routine does nothing
         c.Process(in.data(), out.data(), 3);
         Clip30Cpp s;
         Configure(s);
         std::vector<float> want(3);
         s.Process(in.data(), want.data(), 3);
         // The scalar object is fresh, while c has already had the vector call, so equality also
         // shows that call left no state that alters the output.
         EXPECT_EQ(out, want);
     }},
    {"VectorOnlyRoutinesStopAtTheLastWholeGroup",
     [] {
         ClipVL c;
         Configure(static_cast<ClipVLCpp&>(c));
         Gain30 g;
         Configure(static_cast<Gain30Cpp&>(g));
         EnvDyna e;
         Configure(static_cast<EnvDynaCpp&>(e));
         const auto a = Signal(1.0f, 0.0f);
         std::vector<float> out(kCapacity, kGuard);
         // The counts 7, 6 and 5 all round down to one group of four. The calls share one output
         // buffer, so later ones overwrite the first four cells and only the cells behind them are
         // judged.
         c.ProcessVectorIn(a.data(), out.data(), 7);
         c.ProcessVectorOut(a.data(), out.data(), 7);
         g.ProcessVector(a.data(), a.data(), out.data(), 7);
         e.ProcessVectorIn(a.data(), a.data(), out.data(), 6);
         e.ProcessVectorTh(a.data(), out.data(), 5);
         e.ProcessVectorOut(a.data(), out.data(), 7);
         for (size_t i = 4; i < kCapacity; ++i) {
             EXPECT_EQ(out[i], kGuard) << i;
         }
         // Shows that a full group was written at all; otherwise the guard check above would pass
         // for routines that do nothing.
         EXPECT_NE(out[3], kGuard);
     }},
    {"Env30HoldsPeaksAndReleases",
     [] {
         Env30 e;
         e.SetRL(0.5f);
         e.SetAD(1.0f);
         const std::vector<float> in{-0.5f, 0.0f, 0.0f, 2.0f};
         std::vector<float> out(4);
         EXPECT_EQ(e.Process(in.data(), out.data(), 4), 4);
         // e1: 0.5, 0.25, 0.125, then the input 1.0 held at the top; e2 follows e1 exactly (AD 1, RLD 0).
         EXPECT_EQ(out, (std::vector<float>{0.5f, 0.25f, 0.125f, s_fOVmax}));
         // The return value is the number of samples handled, so an empty call gives 0.
         EXPECT_EQ(e.Process(in.data(), out.data(), 0), 0);
     }},
};

class NonlinearTest : public ::testing::TestWithParam<NonlinearCase> {};

TEST_P(NonlinearTest, BehavesAsDefined) {
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Nonlinear, NonlinearTest, ::testing::ValuesIn(kNonlinear),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
