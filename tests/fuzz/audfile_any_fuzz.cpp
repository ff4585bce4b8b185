// Audio files of any format libsndfile reads, through the backing track's file codec (format and rate
// conversion to 16-bit stereo at the player's rate): open, read, seek, read, close. The first byte picks
// the player's rate.
#include "QlAudFileCodecs.h"
#include "audfile.h"
#include "fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static veltrano_fuzz::InputFile file("track.snd");
    static const auto player = std::make_unique<AUDFILE_OBJ>();
    if (size < 1) {
        return 0;
    }
    const char* path = file.write(data + 1, size - 1);
    if (path == nullptr) {
        return 0;
    }
    *player = AUDFILE_OBJ{};
    player->rate = (data[0] & 1) != 0 ? 44100 : 48000;
    if (audfile_any_open(player.get(), path) != 0) {
        return 0;
    }
    std::vector<unsigned char> out(8192);
    // A bounded number of reads: a header may announce far more frames than the file holds.
    for (int i = 0; i < 4; ++i) {
        if (audfile_any_getpcmdata(player.get(), out.data(), static_cast<unsigned int>(out.size())) < 0) {
            break;
        }
    }
    int64_t position = 0;
    audfile_any_getposition(player.get(), &position);
    audfile_any_seek(player.get(), position / 2);
    audfile_any_getpcmdata(player.get(), out.data(), static_cast<unsigned int>(out.size()));
    audfile_any_close(player.get());
    return 0;
}
