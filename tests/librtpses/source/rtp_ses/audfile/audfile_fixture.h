#pragma once

#include "audfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audfile_test {

/** Bytes of one little-endian chunk: 4-byte id, 32-bit size, body. `size` overrides the body length. */
std::vector<unsigned char> chunk(const char* id, const std::vector<unsigned char>& body, int64_t size = -1);
/** A "fmt " body of 16 bytes. */
std::vector<unsigned char> fmt_body(uint16_t channels, uint32_t rate, uint16_t bits);
/** "RIFF" size "WAVE" followed by the chunks; `riff_size` -1 means the true size. */
std::vector<unsigned char> riff(const std::vector<std::vector<unsigned char>>& chunks,
                                int64_t riff_size = -1);
/** Interleaved 16-bit stereo where every byte is a function of its offset, to find any offset again. */
std::vector<unsigned char> pattern(uint32_t bytes);
/** The byte `pattern` puts at `offset`. */
unsigned char pattern_byte(uint64_t offset);

/** A fresh temporary folder per test and a zeroed player (the object is large: kept on the heap). */
class AudfileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string write_file(const std::string& name, const std::vector<unsigned char>& bytes) const;
    /** A valid 44100 Hz stereo 16-bit WAV holding `data`. */
    std::string write_wav(const std::string& name, const std::vector<unsigned char>& data) const;
    /** Fills once as the engine does before playback: calcfreesize, then fillpcmdata with it. */
    int refill();
    /** Reads `bytes` from the main reader, refilling whenever 65536 or more bytes are free. */
    std::vector<unsigned char> play(uint32_t bytes, uint32_t block, int* last = nullptr);

    std::unique_ptr<AUDFILE_OBJ> m_player = std::make_unique<AUDFILE_OBJ>();
    std::string m_dir;
};

/** Whether sox can be run (it makes the reference files). */
bool have_sox();
/** Runs a shell command; true when it exits with 0. */
bool run(const std::string& command);
std::vector<unsigned char> read_file(const std::string& path);

}  // namespace audfile_test
