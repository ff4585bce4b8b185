/*
 * Supplies recorder tests with reproducible PCM blocks, little-endian readers for the written
 * file, and a log of error callbacks. A test hands numbered blocks to a started recorder, then
 * rebuilds the same blocks to compare them with the output. The log's mutex guards the codes
 * between the reporting thread and the waiting test.
 */
#include "rtp_ses_recorder_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace recorder_test {

void ErrorLog::callback(void* user, const RTPSESREC_ERROR_INFO* info) {
    auto* self = static_cast<ErrorLog*>(user);
    {
        std::lock_guard<std::mutex> guard(self->mutex);
        self->codes.push_back(info->code);
    }
    self->changed.notify_all();
}

bool ErrorLog::wait_for(size_t count_wanted, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before sleeping, so a callback that came earlier still counts; a
    // timeout yields false.
    return changed.wait_for(lock, timeout, [&] { return codes.size() >= count_wanted; });
}

size_t ErrorLog::count() {
    std::lock_guard<std::mutex> guard(mutex);
    return codes.size();
}

std::vector<unsigned char> block(uint32_t n, uint32_t bytes) {
    std::vector<unsigned char> out(bytes);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        // Wraps at 16 bits: block 1 starts at 7919, block 9 at 71271 - 65536 = 5735.
        const auto sample = static_cast<uint16_t>(n * 7919u + i / 2);
        out[i] = static_cast<unsigned char>(sample);
        out[i + 1] = static_cast<unsigned char>(sample >> 8);
    }
    return out;
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<unsigned char>& bytes, size_t at) {
    // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
    return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

uint16_t le16(const std::vector<unsigned char>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

void SesRecorderTest::SetUp() {
    std::string templ = (std::filesystem::temp_directory_path() / "recorder_test_XXXXXX").string();
    // mkdtemp fills in the X's in place, so templ then holds the real folder name.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    m_dir = templ;
}

void SesRecorderTest::TearDown() {
    // Only the engine's own open replaces the recorder: finish whatever the test left.
    rtpSesStopRec();
    rtpSesCloseRec();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void SesRecorderTest::hand_over(uint32_t first, uint32_t count, uint32_t bytes) {
    for (uint32_t n = first; n < first + count; ++n) {
        const auto b = block(n, bytes);
        // A refused block ends only this function; the calling test runs on.
        ASSERT_EQ(rtpSesWriteRec(b.data(), bytes), 0) << "block " << n;
    }
}

}  // namespace recorder_test
