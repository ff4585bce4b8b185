// Backing-track files through the player and its WAV codec: open (header walk), fill the cache, read,
// seek and read again, close, the way the engine plays a track.
#include "audfile.h"
#include "fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Drives one AUDFILE_OBJ through three rounds of filling and reading: from the start with repeat
// on, after a seek to the middle with a delay set, and with repeat off. Each round asks how much
// room the cache has and fills just that much, then reads even if nothing was added. The input
// file and the player are static and reused, so the player is reset before every open.
void fillAndRead(AUDFILE_OBJ* player, std::vector<unsigned char>& out) {
    unsigned int free_bytes = 0;
    if (audfile_calcfreesize(player, &free_bytes) == 0 && free_bytes > 0) {
        audfile_fillpcmdata(player, free_bytes);
    }
    audfile_getpcmdata(player, out.data(), static_cast<unsigned int>(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static veltrano_fuzz::InputFile file("track.wav");
    static const auto player = std::make_unique<AUDFILE_OBJ>();
    const char* path = file.write(data, size);
    if (path == nullptr) {
        return 0;
    }
    *player = AUDFILE_OBJ{};
    if (audfile_open(player.get(), path) != 0) {
        return 0;
    }
    std::vector<unsigned char> out(4096);
    audfile_enablerepeatplay(player.get());
    fillAndRead(player.get(), out);
    int64_t length = 0;
    int64_t position = 0;
    audfile_getfilelength(player.get(), &length);
    audfile_getposition(player.get(), &position);
    // A length left at 0 makes this a seek to the start.
    audfile_seek(player.get(), length / 2);
    audfile_setauddelay(player.get(), 0, 20);
    fillAndRead(player.get(), out);
    audfile_getdelayeddata(player.get(), 0, out.data(), static_cast<unsigned int>(out.size()));
    audfile_disablerepeatplay(player.get());
    fillAndRead(player.get(), out);
    audfile_close(player.get());
    return 0;
}
