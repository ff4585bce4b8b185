// The process's local encryption over this machine's id: when the root file system's UUID cannot be
// read (its by-uuid folder is unreadable here) and the machine id serves, one warning line says so and
// names no id; when nothing serves, that line is not given.

#include <LinuxLocalEncryption.h>
#include <QLMachDep.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kMachineId = "0123456789abcdef00112233445566ff";  // not this machine's

struct WarningCase {
    const char* name;
    bool machine_id_file;
    int machine_id_lines;
};

class MachineIdWarning : public ::testing::TestWithParam<WarningCase> {
protected:
    void TearDown() override { QLMachDep::SetIdSources({}); }
    veltrano_test::TempFolder m_folder{"veltrano-machine-id"};
};

TEST_P(MachineIdWarning, OneLineWhenTheMachineIdServes) {
    ASSERT_TRUE(m_folder.made());
    const WarningCase& c = GetParam();
    QLMachDep::IdSources sources;
    sources.disk_by_uuid_dir = m_folder.file("no-by-uuid");  // never made: the UUID cannot be read
    sources.machine_id_files = {m_folder.file("machine-id")};
    if (c.machine_id_file) {
        std::ofstream(m_folder.file("machine-id")) << kMachineId << "\n";
    }
    QLMachDep::SetIdSources(sources);

    std::vector<std::string> lines;
    VELTRANO::installLocalEncryption(m_folder.file("settings"), VELTRANO::SeedKeeping::settingsFolderOnly,
                                     [&lines](const std::string& line) { lines.push_back(line); });
    const auto machine_id_lines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("machine id serves") != std::string::npos;
    });
    EXPECT_EQ(machine_id_lines, c.machine_id_lines);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(kMachineId), std::string::npos) << line;
    }
}

const WarningCase kWarningCases[] = {
    {"MachineIdServes", true, 1},
    {"NothingServes", false, 0},
};

INSTANTIATE_TEST_SUITE_P(Sources, MachineIdWarning, ::testing::ValuesIn(kWarningCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
