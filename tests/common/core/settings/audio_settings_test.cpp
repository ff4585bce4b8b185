/*
 * Exercises the audio settings against real JSON files in a temporary folder: a main store for the
 * fixed keys and a second one for the free-form extras. Tests either set values, save and reread
 * them through a second object, or write a file by hand and load it to see how odd content is
 * treated. Setters change memory only, and the files change on save. The stores must be
 * initialized with their two paths before a setter has any effect, and hand-written files must be
 * in place before load.
 */
#include <AudioSettings.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <utility>
#include <memory>
#include <sstream>
#include <string>

namespace VELTRANO {
namespace {

using veltrano_test::TempFolder;

// A missing file reads as empty text, not as an error. Binary mode keeps line ends as they are,
// which the exact comparisons below rely on.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces any earlier content. The stream closes on return, so the text is in the file before a
// following load.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The data goes in as raw JSON, so a text must bring its own quotes. The index names the stored
// type: in these tests 2 goes with integers and 4 with texts.
std::string oneEntry(const std::string& key, int index, const std::string& data) {
    return "{\"store\": [{\"key\": \"" + key + "\", \"value\": {\"index\": " + std::to_string(index) +
           ", \"data\": " + data + "}}]}";
}

class AudioSettingsTest : public ::testing::Test {
protected:
    // Initializes without loading, which leaves each test free to write its files first.
    void SetUp() override {
        ASSERT_TRUE(folder.made());
        settings->initialize(mainPath(), extraPath());
    }
    std::string mainPath() const { return folder.file("audio.json"); }
    std::string extraPath() const { return folder.file("extra_audio.json"); }
    // A separate object over the same two files, so what it returns must have come from disk and
    // not from the memory of the fixture's settings.
    std::shared_ptr<AudioSettings> reopen() const {
        auto other = std::make_shared<AudioSettings>();
        other->initialize(mainPath(), extraPath());
        other->load();
        return other;
    }

    TempFolder folder{"audiosettings"};
    std::shared_ptr<AudioSettings> settings = std::make_shared<AudioSettings>();
};

// Shared by the fresh, uninitialized and reset cases, which must look the same to a reader.
void expectDefaults(const AudioSettings& s) {
    EXPECT_EQ(s.getDriverName(), "");
    EXPECT_EQ(s.getDeviceName(), "");
    EXPECT_EQ(s.getInputDeviceName(), "");
    EXPECT_EQ(s.getOutputDeviceName(), "");
    EXPECT_EQ(s.getSamplerate(), 44100);
    EXPECT_EQ(s.getBufferSize(), 448);
    EXPECT_EQ(s.getMonitorType(), 0);
    EXPECT_EQ(s.getInputChannel1(), 0);
    EXPECT_EQ(s.getInputChannel2(), 1);
    EXPECT_EQ(s.getInputChannel3(), 0);
    EXPECT_EQ(s.getOutputChannel1(), 1);
    EXPECT_EQ(s.getOutputChannel2(), 0);
    EXPECT_FALSE(s.isEnabledInputAsStereo());
    EXPECT_TRUE(s.getExtraSettings().empty());
}

TEST_F(AudioSettingsTest, FreshFolderReadsTheDefaultsAndNoExtras) {
    settings->load();
    expectDefaults(*settings);
    // A getter's default does not mean a stored value: with no file to load, the key remains
    // absent while getSamplerate answers 44100.
    EXPECT_FALSE(settings->hasValue(AudioSettings::Key::samplerate));
    AudioSettings without_store;
    expectDefaults(without_store);
    without_store.setSamplerate(48000);  // nothing without a store
    EXPECT_EQ(without_store.getSamplerate(), 44100);
    EXPECT_FALSE(without_store.isDirty(AudioSettings::Key::samplerate));
}

TEST_F(AudioSettingsTest, ValuesSurviveASaveAndALoad) {
    settings->setDriverName("JACK");
    settings->setInputDeviceName("system");
    settings->setOutputDeviceName("jack_delay");
    settings->setSamplerate(48000);
    settings->setBufferSize(256);
    settings->setMonitorType(2);
    settings->setInputChannel1(3);
    // A negative channel is kept as given, unlike the monitor type, which is limited to 0 to 2.
    settings->setInputChannel2(-7);
    settings->setInputChannel3(2);
    settings->setOutputChannel1(0);
    settings->setOutputChannel2(1);
    settings->setEnabledInputAsStereo(true);
    settings->setExtraSettings({{"a", "1"}, {"b", "two"}});
    // The key is dirty from the setter until save, which also clears the mark.
    EXPECT_TRUE(settings->isDirtySamplerate());
    settings->save();
    EXPECT_FALSE(settings->isDirtySamplerate());

    auto reread = reopen();
    EXPECT_EQ(reread->getDriverName(), "JACK");
    EXPECT_EQ(reread->getInputDeviceName(), "system");
    EXPECT_EQ(reread->getOutputDeviceName(), "jack_delay");
    EXPECT_EQ(reread->getSamplerate(), 48000);
    EXPECT_EQ(reread->getBufferSize(), 256);
    EXPECT_EQ(reread->getMonitorType(), 2);
    EXPECT_EQ(reread->getInputChannel1(), 3);
    EXPECT_EQ(reread->getInputChannel2(), -7);
    EXPECT_EQ(reread->getInputChannel3(), 2);
    EXPECT_EQ(reread->getOutputChannel1(), 0);
    EXPECT_EQ(reread->getOutputChannel2(), 1);
    EXPECT_TRUE(reread->isEnabledInputAsStereo());
    EXPECT_EQ(reread->getExtraSettings(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "two"}}));
    EXPECT_TRUE(reread->hasValue(AudioSettings::Key::samplerate));
}

// The data is the JSON text placed in the file, and expected is what the getter must answer after
// the load.
struct MonitorCase {
    const char* data;
    int expected;
};

// Does not derive from the fixture above, so the test builds its own folder and settings for each
// case.
class MonitorTypeClamp : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorTypeClamp, LoadedValueIsClampedBySanitize) {
    TempFolder folder("audiomonitor");
    writeFile(folder.file("audio.json"), oneEntry("monitorType", 2, GetParam().data));
    auto settings = std::make_shared<AudioSettings>();
    settings->initialize(folder.file("audio.json"), folder.file("extra_audio.json"));
    settings->load();
    // A value out of range falls back to 0, not to the nearest limit: 3 becomes 0 rather than 2.
    EXPECT_EQ(settings->getMonitorType(), GetParam().expected);
    EXPECT_FALSE(settings->isDirtyMonitorType());  // sanitize ran before the commit
}

INSTANTIATE_TEST_SUITE_P(Values, MonitorTypeClamp,
                         ::testing::Values(MonitorCase{"5", 0}, MonitorCase{"-1", 0}, MonitorCase{"3", 0},
                                           MonitorCase{"1", 1}, MonitorCase{"2", 2}, MonitorCase{"0", 0}),
                         [](const auto& param_info) {
                             // GoogleTest does not allow a minus sign in a test name, so
                             // "Stored-1" becomes "StoredMinus1". Names must also be unique, and a
                             // second negative case would get this same one.
                             std::string name = std::string("Stored") + param_info.param.data;
                             return name.find('-') != std::string::npos ? "StoredMinus1" : name;
                         });

TEST_F(AudioSettingsTest, SetterClampsTheMonitorType) {
    // Only the first element spells out its type; the other braces convert to the pair of integers
    // deduced from it. The limits are the same as on load, but here they apply at once, with no
    // load or save.
    for (const auto& [given, stored] : {std::pair{5, 0}, {-1, 0}, {1, 1}, {2, 2}}) {
        settings->setMonitorType(given);
        EXPECT_EQ(settings->getMonitorType(), stored) << given;
    }
}

TEST_F(AudioSettingsTest, MistypedSamplerateReadsTheDefaultAndIsSavedBackAsInteger) {
    // The samplerate is stored as a text, with index 4 and quotes, where an integer is expected.
    writeFile(mainPath(), oneEntry("samplerate", 4, "\"48000\""));
    settings->load();
    EXPECT_EQ(settings->getSamplerate(), 44100);
    settings->save();
    const std::string text = readFile(mainPath());
    // Matches the spacing of the written file exactly. The entry has moved from index 4 to index 2
    // and holds 44100, so the text "48000" was replaced, not converted.
    EXPECT_NE(text.find("\"key\": \"samplerate\",\n            \"value\": {\n                \"index\": 2,\n"
                        "                \"data\": 44100\n"),
              std::string::npos)
        << text;
    // The load completed every key with its typed default.
    EXPECT_NE(text.find("\"isEnabledInputAsStereo\""), std::string::npos);
}

TEST_F(AudioSettingsTest, IntegersReadBackAsTheirLow32Bits) {
    writeFile(mainPath(), oneEntry("bufferSize", 2, "4294967297"));  // 2^32 + 1
    settings->load();
    // The wrapped value is taken as it is: 4294967297 reads as 1, with no return to the default of
    // 448.
    EXPECT_EQ(settings->getBufferSize(), 1);
}

TEST_F(AudioSettingsTest, RollbackUndoesSetExtraSettings) {
    settings->setExtraSettings({{"old1", "a"}, {"old2", "b"}, {"old3", "c"}});
    // Makes the three old entries the state that a rollback returns to.
    settings->commit();
    settings->setExtraSettings({{"new1", "x"}, {"new2", "y"}});
    // Setting the extras replaces the whole map: the old keys are gone rather than merged with the
    // new ones.
    EXPECT_EQ(settings->getExtraSettings(),
              (std::map<std::string, std::string>{{"new1", "x"}, {"new2", "y"}}));
    // Has to remove two keys and bring back three. The different names and counts expose a
    // rollback that does only one of these.
    settings->rollback();
    EXPECT_EQ(settings->getExtraSettings(),
              (std::map<std::string, std::string>{{"old1", "a"}, {"old2", "b"}, {"old3", "c"}}));
}

TEST_F(AudioSettingsTest, ExtraSettingsKeepOnlyTexts) {
    // One integer and one text entry: only the text survives the load. No main file is written in
    // this test.
    writeFile(extraPath(),
              "{\"store\": [{\"key\": \"n\", \"value\": {\"index\": 2, \"data\": 1}}, "
              "{\"key\": \"t\", \"value\": {\"index\": 4, \"data\": \"v\"}}]}");
    settings->load();
    EXPECT_EQ(settings->getExtraSettings(), (std::map<std::string, std::string>{{"t", "v"}}));
    // The extra file's load leaves the main store alone.
    EXPECT_FALSE(settings->hasValue(AudioSettings::Key::samplerate));
}

TEST_F(AudioSettingsTest, ResetAndSaveWriteBothFilesEmpty) {
    settings->setSamplerate(48000);
    settings->setExtraSettings({{"a", "1"}});
    // Puts content in both files first. Without it the main file would not exist, and the check
    // that reset writes nothing would pass on empty text.
    settings->save();
    settings->reset();
    expectDefaults(*settings);
    EXPECT_NE(readFile(mainPath()), "{\n    \"store\": []\n}\n");  // nothing written before save
    settings->save();
    // A reset leaves no entries at all; the defaults seen above come from the getters and are not
    // written out.
    EXPECT_EQ(readFile(mainPath()), "{\n    \"store\": []\n}\n");
    EXPECT_EQ(readFile(extraPath()), "{\n    \"store\": []\n}\n");
}

TEST_F(AudioSettingsTest, InitializeAgainReplacesTheStores) {
    settings->setSamplerate(48000);
    // Same paths, but the unsaved 48000 is dropped, since the new store starts empty and nothing
    // was written to disk.
    settings->initialize(mainPath(), extraPath());
    EXPECT_EQ(settings->getSamplerate(), 44100);
}

}  // namespace
}  // namespace VELTRANO
