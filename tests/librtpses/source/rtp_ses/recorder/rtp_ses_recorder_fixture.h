#pragma once

#include "rtp_ses_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace recorder_test {

/** Collects the error callbacks of the writer thread. */
struct ErrorLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> codes;

    static void callback(void* user, const RTPSESREC_ERROR_INFO* info);
    RTPSESREC_ERROR_CALLBACK pair() { return {callback, this}; }
    /** Waits up to `timeout` for at least `count` callbacks. */
    bool wait_for(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    size_t count();
};

/** The block of `bytes` with index `n`: every 16-bit sample tells block and place, to check order. */
std::vector<unsigned char> block(uint32_t n, uint32_t bytes);
std::vector<unsigned char> read_file(const std::string& path);
uint32_t le32(const std::vector<unsigned char>& bytes, size_t at);
uint16_t le16(const std::vector<unsigned char>& bytes, size_t at);

/** A temporary folder; leaves no recorder running behind. */
class SesRecorderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    /** Records `count` blocks of `bytes` (indices from `first`) into a started recorder. */
    void hand_over(uint32_t first, uint32_t count, uint32_t bytes);

    std::string m_dir;
    ErrorLog m_errors;
};

}  // namespace recorder_test
