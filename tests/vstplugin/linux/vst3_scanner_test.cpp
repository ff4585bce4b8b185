// The workstation's own plug-in scanner reads both bundles: it is built on the interface maker's files,
// so this checks our declaration of the binary interface (ids, method order, layouts), not only the
// behaviour our host sees. The scanner runs with a temporary home and cache.

#include <ChildProcess.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ScanCase {
    const char* bundle;
    const char* uid;
    const char* category;
    const char* outputs;
};
const ScanCase kScanCases[] = {
    {"veltrano_vst_bridge2", "8FBE44BACDA05EF2A82E309E6C25F31B", "Fx|OnlyRT", "20"},
    {"veltrano_vst_bridge_sub_multiout2", "39B213E15DF9550187B5939DBE6553B7", "Instrument|OnlyRT", "18"},
};

class Vst3ScannerTest : public ::testing::TestWithParam<ScanCase> {};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_P(Vst3ScannerTest, ReadsFactoryClassesAndBuses) {
    const ScanCase& c = GetParam();
    veltrano_test::TempFolder folder("vst3scan");
    // A sanitized bundle cannot load into the scanner without its runtime first, and preloading that
    // runtime hangs the scanner's own libraries at exit: the scan reads an optimised build's bundles.
    const char* dir = std::getenv("VELTRANO_VST3_DIR");
    ASSERT_TRUE(dir != nullptr || !VELTRANO_SANITIZED)
        << "set VELTRANO_VST3_DIR to an optimised build's vst3 folder (scripts/test does)";
    const std::string bundle =
        std::string(dir != nullptr ? dir : VELTRANO_VST3_BUNDLES) + "/" + c.bundle + ".vst3";
    const std::vector<std::string> env = {"HOME=" + folder.file(""), "XDG_CACHE_HOME=" + folder.file("cache"),
                                          "LD_LIBRARY_PATH=" VELTRANO_ARDOUR_LIBS};
    VELTRANO::TestBridge::ChildProcess scanner;
    ASSERT_TRUE(scanner.start({VELTRANO_ARDOUR_LIBS "/ardour-vst3-scanner", "-v", "-f", bundle}, env,
                              folder.file("scan.err")));
    std::string line;
    while (scanner.readLine(&line, std::chrono::seconds(60))) {
    }
    int code = -1;
    ASSERT_TRUE(scanner.wait(std::chrono::seconds(60), &code));
    std::ifstream err(folder.file("scan.err"));
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    for (const auto& l : scanner.lines()) {
        text += l + "\n";
    }
    EXPECT_EQ(code, 0) << text;
    EXPECT_TRUE(has(text, "FactoryInfo: 'Holzva Corporation' '' ''")) << text;
    EXPECT_TRUE(has(text, "Class count: 2")) << text;
    EXPECT_TRUE(has(text, std::string("Found Plugin: ") + c.bundle)) << text;
    EXPECT_TRUE(has(text, "Skipping non-effect class: Component Controller Class")) << text;
    const std::string info =
        std::string("uid=\"") + c.uid + "\" name=\"" + c.bundle +
        "\" vendor=\"Holzva Corporation\" category=\"" + c.category +
        "\" version=\"1.1.2.0\" sdk-version=\"VST 3.7.10\" url=\"\" email=\"\" n_inputs=\"2\" "
        "n_outputs=\"" +
        c.outputs + "\"";
    EXPECT_TRUE(has(text, info)) << text;
}

INSTANTIATE_TEST_SUITE_P(Bundles, Vst3ScannerTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& p) { return std::string(p.param.bundle); });

}  // namespace
