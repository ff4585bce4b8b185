// The fixed bridge names as other programs see them. These tests open the real names (no test
// prefix), so they run under one ctest resource lock.

#include <smem.h>
#include <smem_bridge.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

struct FixedCase {
    bool internal;
    const char* tag;
    const char* block_file;
    const char* sem_file;
};

void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.block_file;
}

class FixedNamesTest : public ::testing::TestWithParam<FixedCase> {
protected:
    void TearDown() override {
        smem_SetInstanceTag(nullptr);
        if (m_obj.block != nullptr) {
            smem_Delete(&m_obj);
        }
    }
    SMEM_OBJ m_obj{};
};

TEST_P(FixedNamesTest, SystemNamesAreTheFixedOnes) {
    const FixedCase& c = GetParam();
    ASSERT_STREQ(smem_NamePrefix(), "");
    ASSERT_EQ(smem_SetInstanceTag(c.tag), 0);
    SMEM_BRIDGE_NAMES names{};
    ASSERT_EQ(smem_BridgeNames(c.internal, &names), 0);
    ASSERT_EQ(smem_Create(&m_obj, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 0), 0);
    EXPECT_TRUE(exists(std::string("/dev/shm/") + c.block_file));
    EXPECT_TRUE(exists(std::string("/dev/shm/") + c.sem_file));
    // Only what this test made is removed again; a block that existed belongs to someone else.
    m_obj.owner = m_obj.opened_existing == 0 ? 1 : 0;
    ASSERT_EQ(smem_Delete(&m_obj), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FixedNamesTest,
    ::testing::Values(FixedCase{false, "", "vt_vst_bridge2", "sem.vt_vst_bridge_sem2"},
                      FixedCase{false, "x1", "vt_vst_bridge2", "sem.vt_vst_bridge_sem2"},
                      FixedCase{true, "", "vt_internal_bridge2", "sem.vt_internal_bridge2"},
                      FixedCase{true, "x1", "vt_internal_bridge2_x1", "sem.vt_internal_bridge2_x1"}));

}  // namespace
