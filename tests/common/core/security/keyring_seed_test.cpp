// The installation's seed in a real Secret Service: made on a session bus with an unlocked
// gnome-keyring (keyring_session.sh), it lands in the keyring and "local_key" only says so.

#include <CryptoPref.h>
#include <Encrypter.h>
#include <LinuxLocalEncryption.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(KeyringSeed, TheSeedLandsInTheKeyringNotInAFile) {
    if (std::getenv("VELTRANO_KEYRING_SESSION") == nullptr) {
        GTEST_SKIP() << "runs only inside keyring_session.sh";
    }
    veltrano_test::TempFolder folder;
    const std::string settings = (folder.path() / "VELTRANO").string();
    std::string warnings;
    const auto warn = [&warnings](const std::string& line) { warnings += line + "\n"; };
    ASSERT_TRUE(VELTRANO::installLocalEncryption(settings, VELTRANO::SeedKeeping::secretServiceFirst, warn))
        << warnings;
    const std::string record = veltrano_test::readFileBytes(std::filesystem::path(settings) / "local_key");
    EXPECT_EQ(record, "store=secret-service\n") << "the file names where the seed lives, not the seed";
    const std::string stored = VELTRANO::Encrypter::encrypt("accessToken", "token");
    ASSERT_FALSE(stored.empty());

    // A later run finds the seed in the keyring again.
    ASSERT_TRUE(VELTRANO::installLocalEncryption(settings, VELTRANO::SeedKeeping::secretServiceFirst, warn));
    EXPECT_EQ(VELTRANO::Encrypter::decrypt("accessToken", stored), "token");
    // Without the keyring the folder's values stay unreadable: no new seed is made.
    EXPECT_FALSE(VELTRANO::installLocalEncryption(settings, VELTRANO::SeedKeeping::settingsFolderOnly, warn));
    EXPECT_EQ(VELTRANO::Encrypter::decrypt("accessToken", stored), "");
    EXPECT_EQ(veltrano_test::readFileBytes(std::filesystem::path(settings) / "local_key"), record);
}

}  // namespace
