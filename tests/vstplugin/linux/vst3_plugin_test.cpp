// The two VST3 bundles loaded by our host in this process, against the application's real I/O cycle on
// a fake engine: factory and classes, buses, the bypass parameter and state, the shared process routine
// over the block shapes a workstation sends, arrangements, and the instrument's output pairs.

#include "../common/vstbridge_fixture.h"

#include <Vst3Host.h>
#include <WaitUntil.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace vstbridge_test;
using veltrano_test::BlockBuffers;
using veltrano_test::MemoryStream;
using veltrano_test::ParamChanges;
using veltrano_test::Vst3Module;
using veltrano_test::Vst3Plugin;
namespace vst3 = veltrano::vst3;

constexpr const char* kEffect = "veltrano_vst_bridge2";
constexpr const char* kInstrument = "veltrano_vst_bridge_sub_multiout2";
constexpr int32_t kFrames = 128;
/** The application's slot behind each output bus of the effect (main, monitor, members, room). */
constexpr uint32_t kEffectSlots[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13};

// Prints the 16 id bytes in memory order as four groups of eight hex digits, the form the case
// table uses. The cast to unsigned char matters: a byte such as 0x8F in a signed char would widen
// to a negative int and print as FFFFFF8F. The text takes 35 characters and a terminator, so 40
// bytes are enough.
std::string uidText(const char* cid) {
    char text[40];
    const auto* b = reinterpret_cast<const unsigned char*>(cid);
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X%02X%02X-%02X%02X%02X%02X-%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Keeps the low byte of each UTF-16 unit, which is exact for the ASCII names compared here and
// would garble others. The text must end in a zero unit, since that is what stops the loop.
std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

class Vst3Test : public BridgeTest {
protected:
    // Hides the base fixture's static function, so the base has to be called by hand. module()
    // loads the bundles on first use inside a test body, by which time the variable is set; the
    // last argument of setenv replaces a value inherited from the shell.
    static void SetUpTestSuite() {
        BridgeTest::SetUpTestSuite();
        // The bundles carry their own name tables; they take the prefix from the environment.
        ::setenv("VELTRANO_SHM_PREFIX", systemName("").substr(1).c_str(), 1);
    }
    // The first call loads both bundles, whichever one is asked for, and as function statics they
    // stay loaded across tests until the process ends. A name other than kEffect gets the
    // instrument.
    static Vst3Module& module(const std::string& name) {
        static Vst3Module effect(veltrano_test::bundleLibrary(kEffect));
        static Vst3Module instrument(veltrano_test::bundleLibrary(kInstrument));
        return name == kEffect ? effect : instrument;
    }
    // The expectation is not fatal, so a plug-in that is not ready is still returned after the
    // module's error has been reported.
    std::unique_ptr<Vst3Plugin> make(const std::string& name) {
        auto plugin = std::make_unique<Vst3Plugin>(module(name).factory());
        EXPECT_TRUE(plugin->isReady()) << module(name).error();
        return plugin;
    }
    /** Runs blocks of constant input until output bus 0 shows the application's main mix of it. */
    template <typename Sample>
    bool runUntilRendered(Vst3Plugin* plugin, BlockBuffers<Sample>* in, BlockBuffers<Sample>* out,
                          Sample input, int32_t main_bus, uint32_t slot) {
        // A block's mix comes back some cycles after the block went out, so the same constant
        // block is sent again until the answer shows. At 200 ms a round, 40 rounds bound the wait
        // to about 8 seconds.
        for (int round = 0; round < 40; ++round) {
            // Read before process(), so a cycle that completes during the call already satisfies
            // the wait below.
            const uint64_t before = cycles();
            plugin->process(in, out, kFrames);
            if (out->holds(main_bus, 0, static_cast<Sample>(renderedLeft(input, slot)))) {
                return true;
            }
            // The result of the wait is not checked: a cycle that does not come within 200 ms just
            // uses up one round.
            VELTRANO::TestLoopback::waitUntil([before] { return cycles() > before; },
                                              std::chrono::milliseconds(200));
        }
        return false;
    }
};

// ----- Factory -------------------------------------------------------------------------------------

struct FactoryCase {
    const char* bundle;
    const char* processor;
    // Both ids are written the way uidText prints them, as the test compares text and not bytes.
    const char* processor_id;
    const char* controller_id;
    const char* sub_categories;
};
const FactoryCase kFactoryCases[] = {
    {kEffect, "veltrano_vst_bridge2", "8FBE44BA-CDA05EF2-A82E309E-6C25F31B",
     "A108A855-D1C050B4-9BF02ECC-4AED9A3B", "Fx|OnlyRT"},
    {kInstrument, "veltrano_vst_bridge_sub_multiout2", "39B213E1-5DF95501-87B5939D-BE6553B7",
     "BD69D496-CBFF54BF-95A51597-3F77DD2F", "Instrument|OnlyRT"},
};

class Vst3FactoryTest : public Vst3Test, public ::testing::WithParamInterface<FactoryCase> {};

// Class 0 must be the processor and class 1 its controller. The last part makes a real processor
// and checks that the controller id it reports is the one the factory lists, which is how a host
// finds the matching controller.
TEST_P(Vst3FactoryTest, ListsItsProcessorAndControllerWithTheProcessorNamingItsController) {
    const FactoryCase& c = GetParam();
    Vst3Module& m = module(c.bundle);
    ASSERT_TRUE(m.isLoaded()) << m.error();
    // A VST3 host on Linux calls ModuleEntry and ModuleExit; bundleEntry and bundleExit are the
    // macOS pair, and the bundles are expected to export these as well.
    for (const char* symbol :
         {"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"}) {
        EXPECT_TRUE(m.hasSymbol(symbol)) << symbol;
    }
    vst3::PFactoryInfo info{};
    ASSERT_EQ(m.factory()->getFactoryInfo(&info), vst3::kResultOk);
    EXPECT_STREQ(info.vendor, "Holzva Corporation");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    // Fatal on purpose: the loop below reads classes 0 and 1, and the call at index 2 counts on
    // that being one past the end.
    ASSERT_EQ(m.factory()->countClasses(), 2);
    ASSERT_NE(m.factory2(), nullptr);
    // The controller's name is the processor's name with "Controller" added, so the case table
    // holds the processor's name alone.
    const std::string names[2] = {c.processor, std::string(c.processor) + "Controller"};
    const std::string ids[2] = {c.processor_id, c.controller_id};
    const char* categories[2] = {"Audio Module Class", "Component Controller Class"};
    const char* subs[2] = {c.sub_categories, ""};
    for (int32_t i = 0; i < 2; ++i) {
        vst3::PClassInfo2 ci{};
        ASSERT_EQ(m.factory2()->getClassInfo2(i, &ci), vst3::kResultOk);
        EXPECT_EQ(uidText(ci.cid), ids[i]);
        EXPECT_EQ(ci.cardinality, 2147483647);
        EXPECT_STREQ(ci.category, categories[i]);
        EXPECT_EQ(ci.name, names[i]);
        EXPECT_EQ(ci.classFlags, i == 0 ? 1u : 0u);
        EXPECT_STREQ(ci.subCategories, subs[i]);
        EXPECT_STREQ(ci.vendor, "Holzva Corporation");
        EXPECT_STREQ(ci.version, "1.1.2.0");
        EXPECT_STREQ(ci.sdkVersion, "VST 3.7.10");
    }
    // The output pointer is null here, so the index has to be refused before anything is written.
    EXPECT_EQ(m.factory()->getClassInfo(2, nullptr), vst3::kInvalidArgument);
    void* obj = nullptr;
    // Sixteen characters that match neither class id, asked for with a valid interface id, so the
    // refusal is due to the class. The object pointer must be null afterwards.
    EXPECT_EQ(m.factory()->createInstance("0123456789abcdef", vst3::kIComponentIid.tuid(), &obj),
              vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);

    auto plugin = make(c.bundle);
    vst3::TUID controller{};
    ASSERT_EQ(plugin->component()->getControllerClassId(controller), vst3::kResultOk);
    EXPECT_EQ(uidText(controller), c.controller_id);
}

INSTANTIATE_TEST_SUITE_P(Bundles, Vst3FactoryTest, ::testing::ValuesIn(kFactoryCases));

// ----- Buses, parameter, state -----------------------------------------------------------------------

TEST_F(Vst3Test, BusesFollowTheBridgeOutputPairsAndTheInstrumentHasNoMainOut) {
    const char* outs[] = {"Veltrano Main Out",       "Veltrano Monitor Out", "Veltrano Member1 Out",
                          "Veltrano Member2 Out",    "Veltrano Member3 Out", "Veltrano Member4 Out",
                          "Veltrano Member5 Out",    "Veltrano Member6 Out", "Veltrano Member7 Out",
                          "Veltrano RoomConnect Out"};
    // The instrument's outputs are the effect's list without its first entry: nine pairs instead
    // of ten, with the input bus the same.
    for (const char* bundle : {kEffect, kInstrument}) {
        auto plugin = make(bundle);
        vst3::IComponent* comp = plugin->component();
        // This compares pointers, not text. It works because the loop above takes its values from
        // the same two constants; an equal string at another address would count as the
        // instrument.
        const int32_t first = bundle == kEffect ? 0 : 1;
        ASSERT_EQ(comp->getBusCount(vst3::kAudio, vst3::kInput), 1) << bundle;
        ASSERT_EQ(comp->getBusCount(vst3::kAudio, vst3::kOutput), 10 - first) << bundle;
        EXPECT_EQ(comp->getBusCount(vst3::kEvent, vst3::kInput), 0);
        vst3::BusInfo bus{};
        ASSERT_EQ(comp->getBusInfo(vst3::kAudio, vst3::kInput, 0, bus), vst3::kResultOk);
        EXPECT_EQ(narrow(bus.name), "Veltrano In");
        // Bus i of the instrument carries name i + 1 of the list, so its bus 0 is the monitor pair
        // and its bus 8 the room pair.
        for (int32_t i = 0; i < 10 - first; ++i) {
            ASSERT_EQ(comp->getBusInfo(vst3::kAudio, vst3::kOutput, i, bus), vst3::kResultOk);
            EXPECT_EQ(narrow(bus.name), outs[i + first]) << bundle << " bus " << i;
            EXPECT_EQ(bus.channelCount, 2);
            EXPECT_EQ(bus.busType, vst3::kMain);
            EXPECT_EQ(bus.flags, vst3::BusInfo::kDefaultActive);
        }
        // One past the last output bus: index 10 for the effect, 9 for the instrument.
        EXPECT_EQ(comp->getBusInfo(vst3::kAudio, vst3::kOutput, 10 - first, bus), vst3::kInvalidArgument);
        EXPECT_EQ(plugin->processor()->canProcessSampleSize(vst3::kSample64), vst3::kResultTrue);
        // 2 is neither kSample32 (0) nor kSample64 (1), so this stands for a sample format that
        // does not exist.
        EXPECT_EQ(plugin->processor()->canProcessSampleSize(2), vst3::kResultFalse);
    }
}

TEST_F(Vst3Test, BypassParameterAndStateRoundTripThroughTheController) {
    for (const char* bundle : {kEffect, kInstrument}) {
        auto plugin = make(bundle);
        vst3::IEditController* ctl = plugin->controller();
        ASSERT_EQ(ctl->getParameterCount(), 1);
        vst3::ParameterInfo p{};
        ASSERT_EQ(ctl->getParameterInfo(0, p), vst3::kResultOk);
        EXPECT_EQ(p.id, 100u);
        EXPECT_EQ(narrow(p.title), "bypass");
        EXPECT_EQ(narrow(p.units), "...");
        // A step count of 1 means two states in VST3, as an on/off switch has.
        EXPECT_EQ(p.stepCount, 1);
        EXPECT_EQ(p.defaultNormalizedValue, 0.0);
        EXPECT_EQ(p.flags, vst3::ParameterInfo::kIsBypass) << "bypass, not automatable";
        EXPECT_EQ(p.unitId, vst3::kRootUnitId);
        EXPECT_EQ(ctl->createView("editor"), nullptr);

        // 0.75 is neither end of the switch. Reading it back exactly from the controller and from
        // the component's saved bytes shows that the state reaches both of them and is not rounded
        // to a step.
        ASSERT_TRUE(plugin->restoreState(0.75)) << bundle;
        EXPECT_EQ(ctl->getParamNormalized(100), 0.75);
        MemoryStream saved;
        ASSERT_EQ(plugin->component()->getState(&saved), vst3::kResultOk);
        EXPECT_EQ(saved.bytes(), MemoryStream::ofDouble(0.75).bytes()) << "one little-endian double";

        // Bad streams change nothing.
        MemoryStream short_stream(std::vector<unsigned char>(7, 0x11));
        // Seven bytes are one short of a double, so neither the component nor the controller can
        // take a value from this stream, and both must keep 0.75.
        EXPECT_EQ(plugin->component()->setState(&short_stream), vst3::kResultFalse);
        EXPECT_EQ(plugin->component()->setState(nullptr), vst3::kResultFalse);
        EXPECT_EQ(plugin->component()->getState(nullptr), vst3::kResultFalse);
        // The component's attempt may have moved the read position; without the rewind the
        // controller could meet an empty stream instead of the same seven bytes.
        short_stream.rewind();
        EXPECT_EQ(ctl->setComponentState(&short_stream), vst3::kResultFalse);
        EXPECT_EQ(ctl->setComponentState(nullptr), vst3::kResultFalse);
        EXPECT_EQ(ctl->getParamNormalized(100), 0.75);
        // The controller's value was checked just above; this second save shows that the component
        // kept its own value too.
        MemoryStream again;
        ASSERT_EQ(plugin->component()->getState(&again), vst3::kResultOk);
        EXPECT_EQ(again.bytes(), saved.bytes());
        // Unlike the component state, the controller's own state calls answer OK even without a
        // stream.
        EXPECT_EQ(ctl->setState(nullptr), vst3::kResultOk);
        EXPECT_EQ(ctl->getState(nullptr), vst3::kResultOk);
    }
}

// ----- Arrangements ---------------------------------------------------------------------------------

struct ArrangementCase {
    // Becomes the suffix of the test's name in GoogleTest, so it must be unique in the table and
    // made of letters and digits.
    const char* name;
    const char* bundle;
    std::vector<vst3::SpeakerArrangement> inputs;
    std::vector<vst3::SpeakerArrangement> outputs;
    bool accepted;
};
// An arrangement is a mask with one bit for each speaker, so its channel count is the number of
// bits set: 0x7 is three channels, (1 << 15) - 1 is fifteen.
const vst3::SpeakerArrangement kThree = 0x7;
const vst3::SpeakerArrangement k15 = (1ull << 15) - 1;
const vst3::SpeakerArrangement k16 = (1ull << 16) - 1;
const vst3::SpeakerArrangement k17 = (1ull << 17) - 1;
// Must stay above the case table, which copies it while the file's globals are set up in the order
// they are written.
const std::vector<vst3::SpeakerArrangement> kTenStereo(10, vst3::kArrStereo);

// The cases sit on both sides of each limit. One effect bus may ask for 16 channels but not 17.
// For the instrument, k15 >> 1 leaves fourteen bits and is accepted, while k15 itself is refused.
// A mask of 3 is a stereo pair, so the lists of eleven and nine hold stereo buses, and eleven is
// one more than the effect has.
const ArrangementCase kArrangementCases[] = {
    {"EffectMonoInTenStereoOut", kEffect, {vst3::kArrMono}, kTenStereo, true},
    {"EffectThreeSpeakerIn", kEffect, {kThree}, kTenStereo, false},
    {"EffectEmptyIn", kEffect, {vst3::kArrEmpty}, kTenStereo, false},
    {"EffectSixteenOut", kEffect, {vst3::kArrStereo}, {k16}, true},
    {"EffectSeventeenOut", kEffect, {vst3::kArrStereo}, {k17}, false},
    {"EffectInputsOnly", kEffect, {vst3::kArrStereo}, {}, true},
    {"EffectOutputsWithoutInput", kEffect, {}, kTenStereo, false},
    {"EffectMoreOutputsThanBuses",
     kEffect,
     {vst3::kArrStereo},
     std::vector<vst3::SpeakerArrangement>(11, 3),
     false},
    {"EffectMoreInputsThanBuses", kEffect, {vst3::kArrStereo, vst3::kArrStereo}, kTenStereo, false},
    {"InstrumentFourteenOut", kInstrument, {vst3::kArrStereo}, {k15 >> 1}, true},
    {"InstrumentFifteenOut", kInstrument, {vst3::kArrStereo}, {k15}, false},
    {"InstrumentNineStereo",
     kInstrument,
     {vst3::kArrStereo},
     std::vector<vst3::SpeakerArrangement>(9, 3),
     true},
};

class Vst3ArrangementTest : public Vst3Test, public ::testing::WithParamInterface<ArrangementCase> {};

// A yes from the plug-in is an answer and not a change: even after sixteen channels are accepted,
// output bus 0 must still report stereo.
TEST_P(Vst3ArrangementTest, AnswersWithoutChangingTheStereoBuses) {
    const ArrangementCase& c = GetParam();
    auto plugin = make(c.bundle);
    // Working copies, because the case is const and setBusArrangements is given pointers to
    // elements that can be written.
    auto ins = c.inputs;
    auto outs = c.outputs;
    // An empty list goes in as a null pointer with a count of zero, so the plug-in must go by the
    // count before it reads.
    EXPECT_EQ(
        plugin->processor()->setBusArrangements(ins.empty() ? nullptr : ins.data(), int32_t(ins.size()),
                                                outs.empty() ? nullptr : outs.data(), int32_t(outs.size())),
        c.accepted ? vst3::kResultTrue : vst3::kResultFalse);
    // Starts at a value that is not stereo, so a call that reports success without writing would
    // fail the check.
    vst3::SpeakerArrangement kept = 0;
    ASSERT_EQ(plugin->processor()->getBusArrangement(vst3::kOutput, 0, kept), vst3::kResultOk);
    EXPECT_EQ(kept, vst3::kArrStereo);
}

INSTANTIATE_TEST_SUITE_P(Cases, Vst3ArrangementTest, ::testing::ValuesIn(kArrangementCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ----- Process routine --------------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    int32_t input_buses;
    int32_t output_buses;
};
// Each case has one unusual bus count and keeps the other at its normal value, 1 input or 10
// outputs, so it is clear which count made the plug-in pass over the block.
const ShapeCase kIgnoredShapes[] = {
    {"ThreeInputBuses", 3, 10},
    {"NoInputBus", 0, 10},
    {"TwentyOneOutputBuses", 1, 21},
};

class Vst3ShapeTest : public Vst3Test, public ::testing::WithParamInterface<ShapeCase> {};

// The outputs start at 0.5, which is neither the input's 0.25 nor silence, so copying, clearing
// and rendering would each show up as a change.
TEST_P(Vst3ShapeTest, AnUnsupportedBlockSucceedsAndTouchesNothing) {
    const ShapeCase& c = GetParam();
    auto plugin = make(kEffect);
    ASSERT_EQ(plugin->setup(vst3::kSample32, 48000.0, kFrames), vst3::kResultOk);
    BlockBuffers<float> in(c.input_buses, 2, kFrames, 0.25f);
    BlockBuffers<float> out(c.output_buses, 2, kFrames, 0.5f);
    EXPECT_EQ(plugin->process(&in, &out, kFrames), vst3::kResultOk);
    for (int32_t b = 0; b < c.output_buses; ++b) {
        EXPECT_TRUE(out.holds(b, 0, 0.5f) && out.holds(b, 1, 0.5f)) << "bus " << b;
    }
    EXPECT_TRUE(out.guardsIntact());
    // The latency is the block size taken from processing. Still 0 here, it is kFrames in the
    // tests whose blocks are accepted.
    EXPECT_EQ(plugin->processor()->getLatencySamples(), 0u) << "no block size taken";
    EXPECT_TRUE(launches().empty()) << "the bridge did not run";
}

INSTANTIATE_TEST_SUITE_P(Shapes, Vst3ShapeTest, ::testing::ValuesIn(kIgnoredShapes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Vst3Test, BypassThroughAParameterCopiesTheMainInputAndTheApplicationGetsSilence) {
    startApplication();
    auto plugin = make(kEffect);
    ASSERT_EQ(plugin->setup(vst3::kSample32, 48000.0, kFrames), vst3::kResultOk);
    BlockView view;
    BlockBuffers<float> in(1, 2, kFrames, 0.25f);
    BlockBuffers<float> out(10, 2, kFrames, 0.5f);
    ParamChanges changes;
    // The controller has the one parameter 100, so a value for id 7 must not switch anything.
    changes.add(7, {1.0});
    changes.add(100, {});  // a queue without points is passed over
    // Two points in one block: the last one decides, so 0.0 followed by 1.0 turns bypass on,
    // already for the block that carries the change.
    changes.add(100, {0.0, 1.0});
    for (int block = 0; block < 8; ++block) {
        // The changes go in with the first block alone. The other seven pass null, so bypass has
        // to be remembered between calls.
        ASSERT_EQ(plugin->process(&in, &out, kFrames, block == 0 ? &changes : nullptr), vst3::kResultOk);
        EXPECT_TRUE(out.holds(0, 0, 0.25f) && out.holds(0, 1, 0.25f)) << "block " << block;
        for (int32_t b = 1; b < 10; ++b) {
            ASSERT_TRUE(out.holds(b, 0, 0.5f)) << "bus " << b << " is not written in bypass";
        }
    }
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_EQ(plugin->processor()->getLatencySamples(), uint32_t(kFrames));
    // The input is 0.25, so a zero here shows that the signal is copied inside the plug-in and is
    // not sent to the application as well.
    EXPECT_EQ(view.slot(0)[0], 0.0) << "the application receives silence";
    EXPECT_EQ(view.slot(0)[1], 0.0);
    EXPECT_EQ(launches().size(), 1u) << "the exchange runs on in bypass";
}

struct SampleCase {
    const char* name;
    bool double_samples;
    int32_t output_buses;
};
// The two cases with a single output bus stand for a host that connects the main pair alone. The
// nine missing buses must then be skipped, not written through the end of the host's list.
const SampleCase kSampleCases[] = {
    {"Float", false, 10},
    {"Double", true, 10},
    {"FloatMainBusOnly", false, 1},
    {"DoubleMainBusOnly", true, 1},
};

class Vst3SampleTest : public Vst3Test, public ::testing::WithParamInterface<SampleCase> {
protected:
    template <typename Sample>
    void run(int32_t sample_size) {
        // The sample size passed in and the template type have to agree, as the buffers are built
        // for the type while the plug-in is told the size.
        const SampleCase& c = GetParam();
        startApplication();
        auto plugin = make(kEffect);
        ASSERT_EQ(plugin->setup(sample_size, 48000.0, kFrames), vst3::kResultOk);
        // Input at a quarter of full scale and outputs at zero, so a match cannot come from the
        // buffers' starting content.
        BlockBuffers<Sample> in(1, 2, kFrames, Sample(0.25));
        BlockBuffers<Sample> out(c.output_buses, 2, kFrames, Sample(0));
        ASSERT_TRUE(runUntilRendered(plugin.get(), &in, &out, Sample(0.25), 0, SMEM_BRIDGE_MAIN_SLOT))
            << "the main mix of the block's input came back";
        // The helper returned right after the block whose left main channel matched, so `out`
        // still holds that block and the other channels can be checked without processing again.
        EXPECT_TRUE(out.holds(0, 1, static_cast<Sample>(renderedRight(0.25, SMEM_BRIDGE_MAIN_SLOT))));
        for (int32_t b = 1; b < c.output_buses; ++b) {
            // The slot comes from the table because bus and slot numbers drift apart: buses 0 to 8
            // read slots 1 to 9, but bus 9 reads slot 13.
            EXPECT_TRUE(out.holds(b, 0, static_cast<Sample>(renderedLeft(0.25, kEffectSlots[b]))))
                << "bus " << b;
        }
        EXPECT_TRUE(out.guardsIntact()) << "nothing written outside the host's buffers";
        EXPECT_EQ(plugin->processor()->getLatencySamples(), uint32_t(kFrames));
        BlockView view;
        // The rate given to setup() must have reached the block header shared with the
        // application.
        EXPECT_EQ(view.header()->rate, 48000u);
    }
};

TEST_P(Vst3SampleTest, TheBlockReachesTheApplicationAndItsMixesReturn) {
    // The test parameter is known at run time and the sample type at compile time, so the choice
    // is made here, with the matching size constant beside each type.
    if (GetParam().double_samples) {
        run<double>(vst3::kSample64);
    } else {
        run<float>(vst3::kSample32);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Vst3SampleTest, ::testing::ValuesIn(kSampleCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Vst3Test, NullBusAndChannelPointersReadSilenceAndWriteNowhere) {
    startApplication();
    auto plugin = make(kEffect);
    ASSERT_EQ(plugin->setup(vst3::kSample32, 48000.0, kFrames), vst3::kResultOk);
    BlockBuffers<float> in(1, 2, kFrames, 0.25f);
    BlockBuffers<float> out(10, 2, kFrames, 0.5f);
    // The 32-bit pointers are cleared because setup chose 32-bit samples. The whole input bus and
    // output bus 3 are now without channel lists, while the bus entries themselves remain.
    in.buses()[0].channelBuffers32 = nullptr;
    out.buses()[3].channelBuffers32 = nullptr;
    for (int block = 0; block < 12; ++block) {
        ASSERT_EQ(plugin->process(&in, &out, kFrames), vst3::kResultOk);
    }
    // The zeroed structure announces 1 input and 10 outputs but has null for both lists, so the
    // counts alone must not lead to a read.
    vst3::ProcessData data{};
    data.numSamples = kFrames;
    data.numInputs = 1;
    data.numOutputs = 10;
    EXPECT_EQ(plugin->processor()->process(data), vst3::kResultOk) << "bus lists missing altogether";
    EXPECT_TRUE(out.guardsIntact());
    // The host's input samples must be unchanged after all the calls.
    EXPECT_TRUE(in.holds(0, 0, 0.25f));
}

// ----- Instrument -------------------------------------------------------------------------------------

TEST_F(Vst3Test, InstrumentPairsCarryTheMonitorMemberAndRoomSlotsAndASecondOneIsSilent) {
    startApplication();
    auto effect = make(kEffect);
    auto instrument = make(kInstrument);
    // Both plug-ins get the same rate and block size before the first block is processed.
    for (auto* p : {effect.get(), instrument.get()}) {
        ASSERT_EQ(p->setup(vst3::kSample32, 48000.0, kFrames), vst3::kResultOk);
    }
    BlockBuffers<float> in(1, 2, kFrames, 0.25f);
    BlockBuffers<float> out(10, 2, kFrames, 0.0f);
    BlockBuffers<float> multi(9, 2, kFrames, 0.0f);
    // The effect's slots without the first one, in the order of the instrument's output pairs.
    constexpr uint32_t kSlots[9] = {2, 3, 4, 5, 6, 7, 8, 9, 13};
    bool seen = false;
    for (int round = 0; round < 40 && !seen; ++round) {
        const uint64_t before = cycles();
        // Order matters in a round: the effect sends the input, the wait lets the application
        // finish a cycle, and then the instrument picks up the result.
        effect->process(&in, &out, kFrames);
        VELTRANO::TestLoopback::waitUntil([before] { return cycles() > before; },
                                          std::chrono::milliseconds(200));
        instrument->process<float>(&in, &multi, kFrames);
        // The last pair, the room slot, serves as the sign that the mixes have arrived. The checks
        // after the loop then read all nine pairs from this same block.
        seen = multi.holds(8, 0, static_cast<float>(renderedLeft(0.25, kSlots[8])));
    }
    ASSERT_TRUE(seen);
    for (int32_t pair = 0; pair < 9; ++pair) {
        EXPECT_TRUE(multi.holds(pair, 0, static_cast<float>(renderedLeft(0.25, kSlots[pair]))))
            << "pair " << pair;
        EXPECT_TRUE(multi.holds(pair, 1, static_cast<float>(renderedRight(0.25, kSlots[pair]))))
            << "pair " << pair;
    }
    EXPECT_TRUE(multi.guardsIntact());

    // A second instrument made while the first one bridges is a duplicate: silence on all 18 channels.
    std::atomic<bool> stop{false};
    // Keeps the first instrument and the effect working while the second is being made. Until the
    // join, `in`, `out` and `multi` belong to this thread.
    std::thread host([&] {
        while (!stop.load()) {
            effect->process(&in, &out, kFrames);
            instrument->process<float>(&in, &multi, kFrames);
        }
    });
    // Made on the main thread while the other one processes, so the new instance meets a bridge
    // that is in use.
    auto second = make(kInstrument);
    stop = true;
    // The loop below uses the effect and its buffers again, so the thread must have ended first.
    host.join();
    ASSERT_EQ(second->setup(vst3::kSample32, 48000.0, kFrames), vst3::kResultOk);
    // Filled with 0.5, so the zeros expected below have to be written by the plug-in; buffers left
    // alone would fail.
    BlockBuffers<float> dup(9, 2, kFrames, 0.5f);
    // The first instrument is not processed in this loop, but it still exists, and the second must
    // stay silent all the same.
    for (int block = 0; block < 4; ++block) {
        effect->process(&in, &out, kFrames);
        second->process<float>(&in, &dup, kFrames);
    }
    for (int32_t pair = 0; pair < 9; ++pair) {
        EXPECT_TRUE(dup.holds(pair, 0, 0.0f) && dup.holds(pair, 1, 0.0f)) << "duplicate pair " << pair;
    }
    EXPECT_TRUE(dup.guardsIntact());
}

}  // namespace
