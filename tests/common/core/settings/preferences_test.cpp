// The preferences' defaults, clamps and repairs, the id and version files, and the launch-time upgrade
// with the version-1 import, each on real files in a settings folder of the test's own.

#include <AudioSettings.h>
#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <CryptoPref.h>
#include <Encrypter.h>
#include <IdSettings.h>
#include <LocalEncryption.h>
#include <ManualMainQueue.h>
#include <PlatformSettingsMigrator.h>
#include <Preferences.h>
#include <SettingSystem.h>
#include <SettingsUpgrader.h>
#include <TempFolder.h>
#include <VersionLog.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace VELTRANO;

namespace {

// Creates the parent folders first, because an ofstream makes no folder. Binary mode keeps the
// line feed one byte, which the byte comparisons rely on, and the temporary stream closes at the
// end of the statement, so the text is on disk before the next call reads it.
void writeAll(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/** A settings text holding `key` = `value`. */
std::string storeText(const std::string& key, const SettingValue& value) {
    Settings values;
    values.setValue(key, value);
    // serialize leaves out the final line feed that a saved file ends with. Adding it here makes
    // the text equal, byte for byte, to what the upgrade writes.
    return SettingSystem::serialize(values) + "\n";
}

// Reads through a store of its own, so it sees what is on disk and not what some Preferences
// object holds in memory. A file that does not load and a key that is absent both give the none
// value.
SettingValue storedValue(const std::filesystem::path& path, const std::string& key) {
    SettingSystem store(path.string(), {}, false);
    return store.load() ? store.currentValue(key) : SettingValue();
}

// Gives each test an empty settings folder, local encryption bound to a fixed machine name, and a
// main queue the test runs by hand. Encryption and queue are installed process-wide, so TearDown
// has to undo them.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LocalEncryption::install(dir().string(), nullptr, "machine-A"));
        // install hands back the queue it replaces; it is kept so that TearDown can put it back.
        m_previous = MainQueue::install(m_queue);
    }
    void TearDown() override {
        m_queue->shutdown();
        MainQueue::install(m_previous);
        // CryptoPref is a singleton that outlives the fixture, so it is configured with no value
        // here; otherwise its state would reach the next test in the process.
        CryptoPref::getInstance().configure(std::nullopt, std::string());
    }
    // The settings lie one level below the temporary folder. The version-1 ini file goes into the
    // temporary folder itself, which is why migrate is given two paths.
    std::filesystem::path dir() const { return folder.path() / "VELTRANO"; }
    std::filesystem::path file(const char* name) const { return dir() / name; }
    // Every call builds a new object from the file, so calling it again after a save checks what
    // was really stored. The result of load is not looked at: with no file the object simply reads
    // its defaults.
    std::shared_ptr<Preferences> preferences() {
        auto made = std::make_shared<Preferences>();
        made->initialize(file("preferences.json").string());
        made->load();
        return made;
    }

    veltrano_test::TempFolder folder;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
};

// ---- preferences ----

struct PreferenceCase {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::function<void(Preferences&)> set;  // empty: read without setting
    std::function<bool(const Preferences&)> holds;
};

// Numbers outside a range go to its nearest end: zoom 30 gives 60 and 250 gives 100. The tag mask
// keeps bits 0 to 18 and bit 31, so -1 becomes 0x8007FFFF, and 1 | (1 << 19) loses bit 19 and
// becomes 1. The last row puts the double 95.0 where an integer belongs; the getter does not
// convert it but falls back to 120.
const PreferenceCase kPreferenceCases[] = {
    {"NoFileVolumesAreUnity",
     {},
     [](const Preferences& p) {
         // Compared with ==, so the default has to be the very double that this quotient gives,
         // about 0.588, and not a rounded figure.
         return p.getMicInputVolume() == 127.0 / 216.0 && p.getMainOutVolume() == 127.0 / 216.0;
     }},
    {"NoFileTempoCodecZoom",
     {},
     [](const Preferences& p) {
         return p.getMetronomeTempo() == 120 && p.getSoundQualityCodec() == 3 && p.getZoomFactor() == 100;
     }},
    {"NoFileEveryCountryAndLock",
     {},
     [](const Preferences& p) {
         // With nothing stored the filters select both countries and both lock states, not an
         // empty set.
         return p.getPreferredCountries() == std::set<Country>{Country::JP, Country::KR} &&
                p.getPreferredLocks() == std::set<LockStatus>{LockStatus::unlocked, LockStatus::locked};
     }},
    {"Zoom30Gives60", [](Preferences& p) { p.setZoomFactor(30); },
     [](const Preferences& p) { return p.getZoomFactor() == 60; }},
    {"Zoom250Gives100", [](Preferences& p) { p.setZoomFactor(250); },
     [](const Preferences& p) { return p.getZoomFactor() == 100; }},
    {"Channels0Gives1", [](Preferences& p) { p.setSoundQualityChannels(0); },
     [](const Preferences& p) { return p.getSoundQualityChannels() == 1; }},
    {"Channels5Gives2", [](Preferences& p) { p.setSoundQualityChannels(5); },
     [](const Preferences& p) { return p.getSoundQualityChannels() == 2; }},
    {"Codec7Gives3", [](Preferences& p) { p.setSoundQualityCodec(7); },
     [](const Preferences& p) { return p.getSoundQualityCodec() == 3; }},
    {"TypeMinus1Gives0", [](Preferences& p) { p.setSoundQualityType(-1); },
     [](const Preferences& p) { return p.getSoundQualityType() == 0; }},
    {"MainOut15Gives1", [](Preferences& p) { p.setMainOutVolume(1.5); },
     [](const Preferences& p) { return p.getMainOutVolume() == 1.0; }},
    {"ChatOffsetMinus3Gives0", [](Preferences& p) { p.setChatFontSizeOffset(-3); },
     [](const Preferences& p) { return p.getChatFontSizeOffset() == 0; }},
    {"TagMaskAllBits", [](Preferences& p) { p.setRoomTagMaskDraft(-1); },
     [](const Preferences& p) { return p.getRoomTagMaskDraft() == static_cast<std::int32_t>(0x8007FFFFu); }},
    {"TagMaskBits0And19", [](Preferences& p) { p.setRoomTagMaskDraft(1 | (1 << 19)); },
     [](const Preferences& p) { return p.getRoomTagMaskDraft() == 1; }},
    {"VisibilityRoundTrips", [](Preferences& p) { p.setRoomVisibilityDraft(RoomVisibility::privateRoom); },
     [](const Preferences& p) { return p.getRoomVisibilityDraft() == RoomVisibility::privateRoom; }},
    {"EmptyTagsDropped",
     [](Preferences& p) {
         // The empty tag is filtered out while its neighbour stays; the call as a whole is not
         // refused.
         p.setPreferredTags({"", "jazz"});
     },
     [](const Preferences& p) { return p.getPreferredTags() == std::set<std::string>{"jazz"}; }},
    {"AnotherTypeReadsTheDefault", [](Preferences& p) { p.nominateStored("metronomeTempo", 95.0); },
     [](const Preferences& p) { return p.getMetronomeTempo() == 120; }},
};

// Takes the parameter through WithParamInterface because SettingsFolder already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class PreferenceCases : public SettingsFolder, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(PreferenceCases, Hold) {
    auto p = preferences();
    // A row without a setter holds an empty std::function, and calling that would throw.
    if (GetParam().set) {
        GetParam().set(*p);
    }
    EXPECT_TRUE(GetParam().holds(*p));
}

INSTANTIATE_TEST_SUITE_P(Values, PreferenceCases, ::testing::ValuesIn(kPreferenceCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// As a 32-bit number 0x8007FFFF is negative, -2146959361, and it must stay so when widened to 64
// bits. Widening it as unsigned would store 2148007935, which does not compare equal.
TEST_F(SettingsFolder, TheTagMaskIsStoredSignExtended) {
    auto p = preferences();
    p->setRoomTagMaskDraft(-1);
    ASSERT_TRUE(p->save());
    EXPECT_EQ(storedValue(file("preferences.json"), "roomTagMaskDraft"),
              SettingValue(std::int64_t{static_cast<std::int32_t>(0x8007FFFFu)}));
}

// Three kinds of damage are repaired one by one while the load as a whole goes through: a wrong
// type gives the default, an unknown list element is dropped, and a number out of range is
// clamped.
TEST_F(SettingsFolder, ALoadRepairsMistypedAndUnknownValuesAndRewritesThemAtTheNextSave) {
    Settings values;
    // 80 is inside the zoom range; it is the type double that makes the value fall back to 100.
    values.setValue("zoomFactor", 80.0);
    values.setValue("preferredCountries", std::vector<std::string>{"JP", "XX"});
    values.setValue("micInputVolume", 3.0);
    writeAll(file("preferences.json"), SettingSystem::serialize(values) + "\n");
    auto p = preferences();
    EXPECT_EQ(p->getZoomFactor(), 100);
    EXPECT_EQ(p->getPreferredCountries(), std::set<Country>{Country::JP});
    EXPECT_EQ(p->getMicInputVolume(), 1.0);
    ASSERT_TRUE(p->save());
    // The repaired values are not just computed by the getters: save puts them in the file, here
    // as an integer in place of the double.
    EXPECT_EQ(storedValue(file("preferences.json"), "zoomFactor"), SettingValue(std::int64_t{100}));
    EXPECT_EQ(storedValue(file("preferences.json"), "preferredCountries"),
              SettingValue(std::vector<std::string>{"JP"}));
}

// An unreadable settings file may still be rescued by hand, so neither loading it nor running the
// upgrade may replace it with an empty store.
TEST_F(SettingsFolder, ADamagedFileReadsTheDefaultsAndStaysUntilTheOwnerSaves) {
    for (const char* fixture : {"preferences_cut.json"}) {
        const std::filesystem::path source =
            std::filesystem::path(VELTRANO_TEST_DATA_DIR) / "settings" / fixture;
        const std::string damaged = veltrano_test::readFileBytes(source);
        writeAll(file("preferences.json"), damaged);
        auto p = preferences();
        EXPECT_EQ(p->getZoomFactor(), 100) << fixture;
        SettingsUpgrader::upgrade(dir().string());
        // Compares every byte, since a rewrite with the same meaning would also count as a change.
        EXPECT_EQ(veltrano_test::readFileBytes(file("preferences.json")), damaged)
            << "the upgrade keeps a file it cannot read";
    }
}

// Setting the switch to the value it already has still sends a notification, so two equal calls
// must be counted twice.
TEST_F(SettingsFolder, TheLogSwitchAnnouncesEveryTime) {
    int announced = 0;
    // The number in it means nothing; the pointer only identifies the subscriber for subscribe and
    // unsubscribe.
    auto owner = std::make_shared<int>(0);
    BroadcastStation::shared().main()->subscribe(owner, Notification::Key::logEnabled,
                                                 [&announced](const Notification&) { ++announced; });
    auto p = preferences();
    p->setEnabledLog(true);
    p->setEnabledLog(true);
    // Runs the deliveries waiting in the manual queue on this thread, so the count is final when
    // it is checked.
    m_queue->runPending();
    EXPECT_EQ(announced, 2);
    // The station is shared and the handler refers to a local variable, so the subscription must
    // end before the test returns.
    BroadcastStation::shared().main()->unsubscribe(owner);
}

// reset changes the values in memory alone; the file follows at the next save.
TEST_F(SettingsFolder, ResetLeavesTheFileUntilSave) {
    auto p = preferences();
    p->setMetronomeTempo(90);
    ASSERT_TRUE(p->save());
    const std::string saved = veltrano_test::readFileBytes(file("preferences.json"));
    p->reset();
    EXPECT_EQ(p->getMetronomeTempo(), 120);
    EXPECT_EQ(veltrano_test::readFileBytes(file("preferences.json")), saved);
    ASSERT_TRUE(p->save());
    // After the reset the key is gone from the file instead of being written as 120, so absence
    // stands for the default.
    EXPECT_EQ(storedValue(file("preferences.json"), "metronomeTempo"), SettingValue());
}

TEST_F(SettingsFolder, TheRoomPasswordDraftIsStoredEncryptedUnderItsOwnLabel) {
    auto p = preferences();
    p->setRoomPasswordDraft("hunter2");
    p->setRoomNameDraft("Jam");
    ASSERT_TRUE(p->save());
    const std::string text = veltrano_test::readFileBytes(file("preferences.json"));
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << "a password never lies in clear";
    EXPECT_NE(text.find("Jam"), std::string::npos);
    // A new object has to decrypt the draft from the file; asking p would only return what it
    // still has in memory.
    EXPECT_EQ(preferences()->getRoomPasswordDraft(), "hunter2");
    p->setRoomPasswordDraft("");
    ASSERT_TRUE(p->save());
    // An empty password is stored as an empty string, not as ciphertext and not as a missing
    // entry.
    EXPECT_EQ(storedValue(file("preferences.json"), "roomPasswordDraft"), SettingValue(std::string()));
}

// ---- id and version files ----

TEST_F(SettingsFolder, IdSettingsEncryptIdsAndTokensEachUnderItsOwnLabel) {
    IdSettings id;
    id.initialize(file("id.json").string());
    // Before the first set the token has no entry at all, which hasValue tells apart from the
    // empty token stored below.
    EXPECT_FALSE(id.hasValue("accessToken"));
    id.setCountryCode("KR");
    id.setIndividualId("0f8fad5b-d9cb-469f-a165-70867728950e");
    id.setAccessToken("");
    id.setRefreshToken("refresh-1");
    EXPECT_TRUE(id.hasValue("accessToken")) << "an empty token is a value";
    ASSERT_TRUE(id.save());
    const SettingValue individual = storedValue(file("id.json"), "individualId");
    // Must hold before std::get, which throws when the variant has another alternative.
    ASSERT_TRUE(std::holds_alternative<std::string>(individual));
    EXPECT_EQ(Encrypter::decrypt("individualId", std::get<std::string>(individual)),
              "0f8fad5b-d9cb-469f-a165-70867728950e");
    // The ciphertext opens only under the key name it was written with. Under another label
    // decrypt gives an empty string, so a value copied to a different entry is not accepted there.
    EXPECT_EQ(Encrypter::decrypt("accessToken", std::get<std::string>(individual)), "") << "its own label";
    EXPECT_EQ(storedValue(file("id.json"), "accessToken"), SettingValue(std::string()));

    // A second object proves that the values come back from the file.
    IdSettings again;
    again.initialize(file("id.json").string());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.getRefreshToken(), "refresh-1");
    EXPECT_EQ(again.getCountryCode(), "KR");
}

// The file is well formed, so load succeeds, but each value is rejected on reading: the id is not
// ciphertext, and the country is a number where a text belongs. Neither is converted or passed on
// as it stands.
TEST_F(SettingsFolder, AClearIdOrANumericCountryReadsEmpty) {
    Settings values;
    values.setValue("individualId", std::string("0f8fad5b-d9cb-469f-a165-70867728950e"));
    values.setValue("country", std::int64_t{1});
    writeAll(file("id.json"), SettingSystem::serialize(values) + "\n");
    IdSettings id;
    id.initialize(file("id.json").string());
    ASSERT_TRUE(id.load());
    EXPECT_EQ(id.getIndividualId(), "");
    EXPECT_EQ(id.getCountryCode(), "");
}

// The version is stored as text. A missing file and a value of the wrong type both read as a
// default-constructed Version.
TEST_F(SettingsFolder, TheVersionRecordRoundTripsAndReadsZeroOtherwise) {
    VersionLog missing;
    missing.initialize(file("version.json").string());
    EXPECT_FALSE(missing.load());
    EXPECT_EQ(missing.getLastLaunchedVersion(), Version());
    ASSERT_TRUE(VersionLog::recordVersion(dir().string(), Version(2, 3, 1)));
    EXPECT_EQ(storedValue(file("version.json"), "lastLaunchedVersion"), SettingValue(std::string("2.3.1")));
    VersionLog again;
    again.initialize(file("version.json").string());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.getLastLaunchedVersion(), Version(2, 3, 1));
    // Reuses the object that just read 2.3.1: loading the integer 231 must replace that result,
    // not leave the old version standing.
    writeAll(file("version.json"), storeText("lastLaunchedVersion", std::int64_t{231}));
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.getLastLaunchedVersion(), Version());
}

// ---- upgrade and version-1 import ----

TEST_F(SettingsFolder, APresentPreferencesFileMeansNoImport) {
    writeAll(folder.file("VELTRANO.ini"), "VolMicInput=108\n");
    writeAll(file("preferences.json"), storeText("metronomeTempo", std::int64_t{90}));
    SettingsUpgrader::migrate(dir().string(), folder.path().string());
    EXPECT_FALSE(std::filesystem::exists(file("id.json")));
    EXPECT_EQ(storedValue(file("preferences.json"), "micInputVolume"), SettingValue());
}

TEST_F(SettingsFolder, NothingToImportGivesFourEmptyStores) {
    SettingsUpgrader::migrate(dir().string(), folder.path().string());
    EXPECT_FALSE(std::filesystem::exists(file("preferences.json")));
    SettingsUpgrader::upgrade(dir().string());
    for (const char* name : {"id.json", "preferences.json", "audio.json", "extra_audio.json"}) {
        EXPECT_EQ(veltrano_test::readFileBytes(file(name)), SettingSystem::serialize(Settings()) + "\n")
            << name;
    }
}

// One entry the import of the sample ini file must produce, or must leave out.
struct ImportCase {
    const char* file;
    const char* key;
    SettingValue expected;  // none: absent
};

class ImportCases : public SettingsFolder, public ::testing::WithParamInterface<ImportCase> {
protected:
    void SetUp() override {
        // The base goes first, so that encryption and queue are in place when the import runs.
        SettingsFolder::SetUp();
        std::filesystem::copy_file(
            std::filesystem::path(VELTRANO_TEST_DATA_DIR) / "settings" / "VELTRANO.ini",
            folder.path() / "VELTRANO.ini");
        // Runs for every row, so each case looks at an import of its own in a fresh folder.
        SettingsUpgrader::migrate(dir().string(), folder.path().string());
    }
};

// The alternative counts as well as the number: volumes are doubles, tempo and sample rate are
// 64-bit integers. The device name shows that an equals sign within a value survives. In both
// files with a none row another row expects a value, so the none cannot come from a file that
// failed to load.
const ImportCase kImportCases[] = {
    {"preferences.json", "micInputVolume", 0.5},
    {"preferences.json", "monitorPanpot", 0.5},
    {"preferences.json", "metronomeTempo", std::int64_t{95}},
    {"preferences.json", "micInputReverb", 1.0},
    {"preferences.json", "mainOutVolume", 1.0},
    {"preferences.json", "isEnabledLog", false},
    {"preferences.json", "midiInputDevice", std::string("In=Out")},
    {"preferences.json", "fileInputVolume", SettingValue()},
    {"preferences.json", "roomNameDraft", SettingValue()},
    {"id.json", "country", std::string("KR")},
    {"id.json", "individualId", SettingValue()},
    {"audio.json", "samplerate", std::int64_t{48000}},
};

TEST_P(ImportCases, Stores) {
    EXPECT_EQ(storedValue(file(GetParam().file), GetParam().key), GetParam().expected);
}

// Cases are named after the key alone, so a key may appear just once in the table, even across
// different files.
INSTANTIATE_TEST_SUITE_P(Values, ImportCases, ::testing::ValuesIn(kImportCases),
                         [](const auto& param_info) { return std::string(param_info.param.key); });

// One line of a version-1 file and the entry it should lead to.
struct LineCase {
    const char* line;
    const char* file;
    const char* key;
    SettingValue expected;
};

// Uses the plain fixture: each test writes a one-line ini file before it starts the import itself.
class ImportLines : public SettingsFolder, public ::testing::WithParamInterface<LineCase> {};

// A number out of range is clamped, -5 to 0.0, and trailing letters are cut off, 12abc to 12, but
// text without a leading number leaves no entry. Quotes around true are removed. Country 0 is JP,
// and 2 matches no country. Blanks around the equals sign make the line count for nothing.
const LineCase kLineCases[] = {
    {"VolMasterOut=-5", "preferences.json", "mainOutVolume", 0.0},
    {"VolMasterOut=abc", "preferences.json", "mainOutVolume", SettingValue()},
    {"AllowSendLog=true", "preferences.json", "isEnabledLog", true},
    {"AllowSendLog=\"true\"", "preferences.json", "isEnabledLog", true},
    {"CountrySelectOnLogin=2", "id.json", "country", SettingValue()},
    {"CountrySelectOnLogin=0", "id.json", "country", std::string("JP")},
    {"BpmMetronome=12abc", "preferences.json", "metronomeTempo", std::int64_t{12}},
    {"VolMicInput = 1", "preferences.json", "micInputVolume", SettingValue()},
};

TEST_P(ImportLines, Store) {
    writeAll(folder.file("VELTRANO.ini"), std::string(GetParam().line) + "\n");
    SettingsUpgrader::migrate(dir().string(), folder.path().string());
    EXPECT_EQ(storedValue(file(GetParam().file), GetParam().key), GetParam().expected) << GetParam().line;
}

// Has no name function because keys repeat among the rows; gtest numbers the cases instead.
INSTANTIATE_TEST_SUITE_P(Values, ImportLines, ::testing::ValuesIn(kLineCases));

TEST_F(SettingsFolder, TheUpgradeRewritesLoadedFilesAsReadAndCreatesMissingOnes) {
    // Valid but not as the store would write it: an unknown top-level member and everything on one
    // line. After the upgrade just the bufferSize entry remains, in the standard layout.
    const std::string with_extra =
        "{\"other\": 1, \"store\": [{\"key\": \"bufferSize\", \"value\": {\"index\": 2, \"data\": 256}}]}";
    writeAll(file("audio.json"), with_extra);
    SettingsUpgrader::upgrade(dir().string());
    EXPECT_EQ(veltrano_test::readFileBytes(file("audio.json")), storeText("bufferSize", std::int64_t{256}));
    EXPECT_TRUE(std::filesystem::exists(file("extra_audio.json")));
}

// applyCountry adds a country next to the entries already there, but the second call with KR
// changes nothing because JP is set.
TEST_F(SettingsFolder, ApplyCountryAndRoomDraftFillOnlyWhatIsEmpty) {
    writeAll(file("id.json"), storeText("acceptedEulaUri", std::string("https://eula")));
    SettingsUpgrader::applyCountry(dir().string(), "JP");
    EXPECT_EQ(storedValue(file("id.json"), "country"), SettingValue(std::string("JP")));
    EXPECT_EQ(storedValue(file("id.json"), "acceptedEulaUri"), SettingValue(std::string("https://eula")));
    SettingsUpgrader::applyCountry(dir().string(), "KR");
    EXPECT_EQ(storedValue(file("id.json"), "country"), SettingValue(std::string("JP")));

    // The two drafts are handled separately: an empty name does not hold back the password.
    SettingsUpgrader::applyRoomDraft(dir().string(), "", "pw");
    auto p = preferences();
    EXPECT_EQ(p->getRoomNameDraft(), "");
    EXPECT_EQ(p->getRoomPasswordDraft(), "pw");
}

}  // namespace
