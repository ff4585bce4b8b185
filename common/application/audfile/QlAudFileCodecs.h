#pragma once

#include <audfile.h>

#include <cstdint>

/*
 * The engine's codec records for the backing-track player: the metronome (an endless click track opened
 * under a reserved name) and the file codec (every format libsndfile reads, converted with libsamplerate
 * to 16-bit stereo at the player's rate). Both stream from the codec.
 *
 * The player calls a codec on the thread that fills its cache (the engine thread); the file codec keeps
 * its whole state in the player record and takes no lock.
 */

/** The name under which the player opens the metronome. */
inline constexpr const char* AUDFILE_METRONOME_NAME = "_QL_FILENAME_.metronome";

/** The metronome's record (carries the click detector as its hook) and the file codec's record. */
extern const AUDFILE_CODEC audfile_metronome_codec;
extern const AUDFILE_CODEC audfile_any_codec;

/**
 * Registers the engine's codec table: `extra` first when given, then the metronome, then the file codec
 * (which takes every name, so it stands last). The table lives in this module for the whole run.
 * Engine start-up only. @return the player's result of audfile_setcodecs (0).
 */
int audfile_register_engine_codecs(const AUDFILE_CODEC* extra);

/** Always true: the file codec takes every name that no earlier record took. */
bool audfile_any_canopen(const char* path);
/**
 * Opens the file, sets the file length in milliseconds and position 0.
 * @return 0; -4 when the file is no audio file libsndfile reads (or a malformed one); -1 otherwise.
 */
int audfile_any_open(AUDFILE_OBJ* player, const char* path);
/** @return 0; -1 when no file is open or closing it fails. */
int audfile_any_close(AUDFILE_OBJ* player);
/**
 * Reads whole stereo frames (bytes cut to a multiple of 4) at the player's rate.
 * @return the bytes written; 0 for fewer than 4 bytes; -4 when the file holds no frame at all; -3 (and
 *         the end flag) at the end without repeat when nothing was read; -1 on a read error. With repeat
 *         the read wraps to the start within the call.
 */
int audfile_any_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);
/** *position = the position in milliseconds. @return 0; -6 for a null argument. */
int audfile_any_getposition(AUDFILE_OBJ* player, int64_t* position);
/** Moves to `ms` milliseconds. @return 0; -1 when the file cannot seek there. */
int audfile_any_seek(AUDFILE_OBJ* player, int64_t ms);

/** The metronome's parameters: type 0 synthesized tone, 1 and 2 the built-in clicks. */
struct AUDFILE_METRONOME_PARAMS {
    uint32_t type;
    uint32_t frequency;  // Hz, type 0 only: 800 to 8000
    uint32_t length;     // ms, type 0 only: 3 to 100
};

/** What the click function is told: the click kind (always 1). */
struct AUDFILE_METRONOME_CBPARAMS {
    uint32_t kind;
};

typedef void (*AUDFILE_METRONOME_CLICKFUNC)(void* user_data, const AUDFILE_METRONOME_CBPARAMS* params);

/** Takes new parameters for the next generated block. @return 0; -1 null; -6 out of range (unchanged). */
int audfile_metronome_setparams(const AUDFILE_METRONOME_PARAMS* params);
/** Sets the function the click detector calls. @return 0; -6 when either is null. */
int audfile_metronome_setclickfunc(AUDFILE_METRONOME_CLICKFUNC func, void* user_data);

/** True for a name whose first 23 characters are "_QL_FILENAME_.metronome". */
bool audfile_metronome_canopen(const char* path);
/** Builds the click for the player's rate and sets the file length 300.
 *  @return 0; -6 for a missing argument or another name; -1 when no click can be made at that rate. */
int audfile_metronome_open(AUDFILE_OBJ* player, const char* path);
/** Always 0. */
int audfile_metronome_close(AUDFILE_OBJ* player);
/** Writes bytes / 4 stereo frames of the click track. @return the bytes written; -6 without a buffer. */
int audfile_metronome_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);
/** *position = the tempo. @return 0; -6 without an out value. */
int audfile_metronome_getposition(AUDFILE_OBJ* player, int64_t* position);
/** Sets the tempo (clamped to 30..300). @return 0; -6 when the value does not fit in 32 bits. */
int audfile_metronome_seek(AUDFILE_OBJ* player, int64_t bpm);
/** The click detector: calls the click function at the first non-zero frame after three silent ones. */
void audfile_metronome_hook_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);
