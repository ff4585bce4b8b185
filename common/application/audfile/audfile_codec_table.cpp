#include "QlAudFileCodecs.h"

#include <array>

// The metronome carries its click detector as the player's hook, so the engine hears of every click.
const AUDFILE_CODEC audfile_metronome_codec = {
    audfile_metronome_canopen,
    audfile_metronome_open,
    audfile_metronome_close,
    audfile_metronome_getpcmdata,
    audfile_metronome_getposition,
    audfile_metronome_seek,
    1,
    audfile_metronome_hook_getpcmdata,
};

const AUDFILE_CODEC audfile_any_codec = {
    audfile_any_canopen,
    audfile_any_open,
    audfile_any_close,
    audfile_any_getpcmdata,
    audfile_any_getposition,
    audfile_any_seek,
    1,
    nullptr,
};

namespace {

// The player keeps a pointer into this table for the whole run.
std::array<AUDFILE_CODEC, 3> engine_codecs{};

}  // namespace

int audfile_register_engine_codecs(const AUDFILE_CODEC* extra) {
    size_t count = 0;
    if (extra != nullptr) {
        engine_codecs[count++] = *extra;
    }
    engine_codecs[count++] = audfile_metronome_codec;
    engine_codecs[count++] = audfile_any_codec;
    return audfile_setcodecs(engine_codecs.data(), count);
}
