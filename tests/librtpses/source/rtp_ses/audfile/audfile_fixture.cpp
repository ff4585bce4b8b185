/*
 * Builds WAV images byte by byte, writes them to a temporary folder and drives one player through
 * its fill and read cycle. The builders nest: a format body goes into a chunk, chunks go into a
 * RIFF image, and the image goes to disk. The fixture owns the folder and the player; a test opens
 * a file, fills the cache once and then lets the play loop alternate reads and refills. The codec
 * table is shared by the whole process, so it is reset around each test.
 */
#include "audfile_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace audfile_test {

namespace {

void append_le32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

void append_le16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace

// `size` is 64-bit so that 0xFFFFFFFF stays a real size and is not taken for the -1 default. No
// pad byte follows an odd body.
std::vector<unsigned char> chunk(const char* id, const std::vector<unsigned char>& body, int64_t size) {
    std::vector<unsigned char> out(id, id + 4);
    append_le32(out, static_cast<uint32_t>(size < 0 ? static_cast<int64_t>(body.size()) : size));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// For 2 channels, 44100 Hz and 16 bits the derived fields are 176400 bytes per second and 4 bytes
// per frame.
std::vector<unsigned char> fmt_body(uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<unsigned char> out;
    append_le16(out, 1);
    append_le16(out, channels);
    append_le32(out, rate);
    append_le32(out, rate * channels * bits / 8u);
    append_le16(out, static_cast<uint16_t>(channels * bits / 8u));
    append_le16(out, bits);
    return out;
}

std::vector<unsigned char> riff(const std::vector<std::vector<unsigned char>>& chunks, int64_t riff_size) {
    std::vector<unsigned char> body{'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    std::vector<unsigned char> out{'R', 'I', 'F', 'F'};
    // The true size counts "WAVE" but not the 8 bytes before it: a 24-byte fmt chunk and a
    // 4008-byte data chunk give 4036 in a file of 4044 bytes.
    append_le32(out, static_cast<uint32_t>(riff_size < 0 ? static_cast<int64_t>(body.size()) : riff_size));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Offset 4100 is frame 1025 (0x0401), so offsets 4100 to 4103 hold 5B 5E 5A 5A. The XOR keeps the
// early frames from looking like silence.
unsigned char pattern_byte(uint64_t offset) {
    // Frame number in the low bytes of the left sample and the high bytes in the right one.
    const uint64_t frame = offset / 4;
    return static_cast<unsigned char>((frame >> (8 * (offset % 4))) ^ 0x5A);
}

std::vector<unsigned char> pattern(uint32_t bytes) {
    std::vector<unsigned char> out(bytes);
    for (uint32_t i = 0; i < bytes; ++i) {
        out[i] = pattern_byte(i);
    }
    return out;
}

void AudfileTest::SetUp() {
    std::string templ = (std::filesystem::temp_directory_path() / "audfile_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    m_dir = templ;
    audfile_resetcodecs();
}

void AudfileTest::TearDown() {
    if (m_player->state == AUDFILE_STATE_OPEN) {
        EXPECT_EQ(audfile_close(m_player.get()), 0);
    }
    audfile_resetcodecs();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string AudfileTest::write_file(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const std::string p = path(name);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string AudfileTest::write_wav(const std::string& name, const std::vector<unsigned char>& data) const {
    return write_file(name, riff({chunk("fmt ", fmt_body(2, 44100, 16)), chunk("data", data)}));
}

int AudfileTest::refill() {
    unsigned int free = 0;
    const int r = audfile_calcfreesize(m_player.get(), &free);
    return r != 0 ? r : audfile_fillpcmdata(m_player.get(), free);
}

// The cache must have been filled before the call, since the loop reads first. A short read still
// counts, silence included; any other error ends the loop and its block is dropped.
std::vector<unsigned char> AudfileTest::play(uint32_t bytes, uint32_t block, int* last) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> buf(block);
    int r = 0;
    while (out.size() < bytes) {
        r = audfile_getpcmdata(m_player.get(), buf.data(), block);
        if (r != 0 && r != AUDFILE_ERR_SHORT) {
            break;
        }
        out.insert(out.end(), buf.begin(), buf.end());
        unsigned int free = 0;
        if (audfile_calcfreesize(m_player.get(), &free) == 0 && free >= AUDFILE_CACHE_MARGIN) {
            audfile_fillpcmdata(m_player.get(), free);
        }
    }
    if (last != nullptr) {
        *last = r;
    }
    // Whole blocks are read, so the last one may overshoot and is trimmed here.
    out.resize(std::min<size_t>(out.size(), bytes));
    return out;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool have_sox() {
    return run("command -v sox >/dev/null 2>&1");
}

// A file that cannot be opened gives an empty vector.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace audfile_test
