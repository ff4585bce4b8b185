// The local encryption: CryptoBox values under a passphrase of the installation's seed, the machine id
// and a label; the seed made once per settings folder and kept where "local_key" says; the modes of the
// settings folder and its files.

#include <CryptoPref.h>
#include <Encrypter.h>
#include <InstallationSeed.h>
#include <LocalEncryption.h>
#include <SettingSystem.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace VELTRANO;

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the text can be read back as soon as this returns. Earlier content is replaced. The
// parent folder has to exist already.
void writeAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Only the permission bits are kept, without the file type. A failed stat gives 0, which matches
// neither 0700 nor 0600, so a path that was never made fails the comparison.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}

/** A Secret Service as the seed's record may name it: one that does not answer. */
class SilentSecretStore final : public SecretSeedStore {
public:
    Answer lookup(const std::string&, std::string&) override { return Answer::silent; }
    bool store(const std::string&, const std::string&) override { return false; }
};

// Each test starts with a key built from its own temporary folder and "machine-A". The null secret
// store leaves the settings folder as the place for the seed.
class LocalEncryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LocalEncryption::install(settings().string(), nullptr, "machine-A"));
    }
    // The key sits in a process-wide singleton that the static Encrypter calls depend on, so it is
    // cleared here to keep it from reaching the next test.
    void TearDown() override { CryptoPref::getInstance().configure(std::nullopt, std::string()); }
    // Nothing here creates these two levels; install has to make them before it can write its
    // record.
    std::filesystem::path settings() const { return folder.path() / "Holzva" / "VELTRANO"; }

    veltrano_test::TempFolder folder;
};

struct CryptCase {
    const char* name;
    std::string label;
    std::string stored;  // "" : encrypt the plain text under "accessToken" and decrypt under `label`
    std::string plain;
    std::string expected;
};

class EncryptionCases : public LocalEncryptionTest, public ::testing::WithParamInterface<CryptCase> {};

// The long rows end in "end" after 1200 equal characters, so a result cut short at the tail would
// not match.
const CryptCase kCryptCases[] = {
    {"EmptyStaysEmpty", "accessToken", "", "", ""},
    {"SameLabelRoundTrips", "accessToken", "", "token-123", "token-123"},
    {"SeveralKilobytesRoundTrip", "accessToken", "", std::string(1200, 'x') + "end",
     std::string(1200, 'x') + "end"},
    {"AnotherLabelReadsEmpty", "refreshToken", "", "token-123", ""},
    {"NotBase64ReadsEmpty", "accessToken", "%%% not base64 %%%", "", ""},
    {"PlainBase64OfSomethingElseReadsEmpty", "accessToken", "aGDyfC4hg91ruPR=", "", ""},
};

TEST_P(EncryptionCases, Decrypts) {
    const CryptCase& c = GetParam();
    // Encryption uses the fixed label "accessToken", while decryption below uses the row's own.
    // AnotherLabelReadsEmpty therefore encrypts under one label and reads under "refreshToken".
    const std::string stored = c.stored.empty() ? Encrypter::encrypt("accessToken", c.plain) : c.stored;
    // Decrypt also answers "" when it fails, so the round trip alone could not prove that an empty
    // text is stored as an empty text. This looks at the stored form itself.
    if (c.plain.empty() && c.stored.empty()) {
        EXPECT_EQ(stored, "");
    }
    EXPECT_EQ(Encrypter::decrypt(c.label, stored), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, EncryptionCases, ::testing::ValuesIn(kCryptCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(LocalEncryptionTest, EachEncryptionIsFreshAndALongOneSpansLines) {
    const std::string first = Encrypter::encrypt("individualId", "same");
    const std::string second = Encrypter::encrypt("individualId", "same");
    // Equal text under an equal label still gives two different stored forms, so stored values
    // cannot be compared to find out whether the plain texts are equal.
    EXPECT_NE(first, second);
    EXPECT_EQ(Encrypter::decrypt("individualId", first), "same");
    EXPECT_EQ(Encrypter::decrypt("individualId", second), "same");
    const std::string stored = Encrypter::encrypt("individualId", std::string(1200, 'k'));
    EXPECT_NE(stored.find('\n'), std::string::npos);
    EXPECT_EQ(stored.find("-----"), std::string::npos) << "no armour lines in the stored form";

    // A flipped character in the body reads as nothing.
    std::string tampered = stored;
    // The replacement depends on the character found: 'A' becomes 'B' and anything else becomes
    // 'A', so the text is sure to change.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(Encrypter::decrypt("individualId", tampered), "");
}

TEST_F(LocalEncryptionTest, TheSeedIsTheFoldersOwnAndTheMachineIsPartOfTheKey) {
    const std::string stored = Encrypter::encrypt("accessToken", "secret");
    const std::string record = veltrano_test::readFileBytes(settings() / "local_key");
    ASSERT_EQ(record.rfind("store=file\nseed=", 0), 0u);
    // "store=file\n" takes 11 characters and "seed=" takes 5, so the seed starts at offset 16 and
    // runs for 32.
    EXPECT_TRUE(InstallationSeed::isSeed(record.substr(16, 32)));

    // The same folder again: the same seed.
    ASSERT_TRUE(LocalEncryption::install(settings().string(), nullptr, "machine-A"));
    EXPECT_EQ(veltrano_test::readFileBytes(settings() / "local_key"), record);
    EXPECT_EQ(Encrypter::decrypt("accessToken", stored), "secret");
    // Another machine: nothing decrypts.
    ASSERT_TRUE(LocalEncryption::install(settings().string(), nullptr, "machine-B"));
    EXPECT_EQ(Encrypter::decrypt("accessToken", stored), "");
    // Another settings folder: another seed.
    const std::filesystem::path other = folder.path() / "other";
    // Going back to "machine-A" leaves the seed as the only difference from the key that encrypted
    // the value.
    ASSERT_TRUE(LocalEncryption::install(other.string(), nullptr, "machine-A"));
    EXPECT_NE(veltrano_test::readFileBytes(other / "local_key"), record);
    EXPECT_EQ(Encrypter::decrypt("accessToken", stored), "");
}

TEST_F(LocalEncryptionTest, AnEncryptedStoreHoldsTheStoredFormAndRefusesAClearFile) {
    const std::filesystem::path path = settings() / "user" / "roomEntry";
    SettingSystem store(path.string(), {}, true);
    store.nominate("entries", std::string("room-1"));
    store.commit();
    ASSERT_TRUE(store.save());
    const std::string file = veltrano_test::readFileBytes(path);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    Settings expected;
    expected.setValue("entries", std::string("room-1"));
    // The label of an encrypted store is its file name, "roomEntry". The closing line break is not
    // part of the stored form and is cut off before decrypting.
    EXPECT_EQ(Encrypter::decrypt("roomEntry", file.substr(0, file.size() - 1)),
              SettingSystem::serialize(expected));

    // This is well-formed settings text, so load can only refuse it for not being encrypted.
    writeAll(path, SettingSystem::serialize(Settings()) + "\n");
    SettingSystem clear(path.string(), {}, true);
    EXPECT_FALSE(clear.load()) << "a clear text is no encrypted store";
}

TEST_F(LocalEncryptionTest, WhileTheRecordedSecretServiceIsSilentNothingIsReadOrWritten) {
    const std::filesystem::path keyring_folder = folder.path() / "keyring";
    std::filesystem::create_directories(keyring_folder);
    writeAll(keyring_folder / "local_key", "store=secret-service\n");
    writeAll(keyring_folder / "roomEntry", "kept as it is\n");
    SilentSecretStore silent;
    std::string problem;
    EXPECT_FALSE(LocalEncryption::install(keyring_folder.string(), &silent, "machine-A", &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(veltrano_test::readFileBytes(keyring_folder / "local_key"), "store=secret-service\n")
        << "no new seed is made";
    // SetUp had installed a working key. The empty answer shows that the failed install left no
    // earlier key in use, and that the plain text is not handed back instead.
    EXPECT_EQ(Encrypter::encrypt("accessToken", "x"), "");

    SettingSystem store((keyring_folder / "roomEntry").string(), {}, true);
    EXPECT_FALSE(store.load());
    store.nominate("entries", std::string("room-1"));
    store.commit();
    EXPECT_FALSE(store.save());
    // The refused save must leave the old bytes alone: they may become readable once the service
    // answers again.
    EXPECT_EQ(veltrano_test::readFileBytes(keyring_folder / "roomEntry"), "kept as it is\n");
}

TEST_F(LocalEncryptionTest, ADamagedRecordMakesNoNewSeed) {
    const std::filesystem::path damaged = folder.path() / "damaged";
    std::filesystem::create_directories(damaged);
    // The seed has 5 characters instead of 32. The record has to stay as it is, since a new seed
    // could not decrypt what the old one encrypted.
    writeAll(damaged / "local_key", "store=file\nseed=12345\n");
    EXPECT_FALSE(LocalEncryption::install(damaged.string(), nullptr, "machine-A"));
    EXPECT_EQ(veltrano_test::readFileBytes(damaged / "local_key"), "store=file\nseed=12345\n");
}

TEST(SettingsFolderModes, AFreshFolderIsTheOwnersAloneWhateverTheUmask) {
    veltrano_test::TempFolder folder;
    // With umask 022 the usual creation modes would end as 0755 and 0644, so the 0700 and 0600
    // below must come from the code under test.
    const mode_t previous = ::umask(022);
    const std::filesystem::path settings = folder.path() / "config" / "Holzva" / "VELTRANO";
    ASSERT_TRUE(LocalEncryption::install(settings.string(), nullptr, "machine-A"));
    SettingSystem plain((settings / "preferences.json").string(), {}, false);
    SettingSystem encrypted((settings / "user" / "roomEntry").string(), {}, true);
    encrypted.nominate("entries", std::string("room-1"));
    encrypted.commit();
    // The result is kept and asserted after the umask is restored, so a failed save does not pass
    // the changed umask on to later tests.
    const bool saved = plain.save() && encrypted.save();
    ::umask(previous);
    ASSERT_TRUE(saved);
    for (const auto& made : {folder.path() / "config", settings.parent_path(), settings, settings / "user"}) {
        EXPECT_EQ(modeOf(made), 0700u) << made;
    }
    for (const auto& file :
         {settings / "local_key", settings / "preferences.json", settings / "user" / "roomEntry"}) {
        EXPECT_EQ(modeOf(file), 0600u) << file;
    }
    // No fixture does the cleanup here, so the process-wide key is cleared by hand.
    CryptoPref::getInstance().configure(std::nullopt, std::string());
}

}  // namespace
