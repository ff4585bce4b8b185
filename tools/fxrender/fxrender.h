#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano::fxrender {

/** One change at a frame: a user or hidden parameter, a type, the mode, the rate or the tempo. */
struct Change {
    enum class Kind { User, Hidden, Key, Base, Mode, Rate, Tempo } kind = Kind::User;
    int64_t frame = 0;
    int index = 0;
    double value = 0.0;
    int lsb = 0;
};

/** A word sent to the block after the type is in place: `coef|adrs|lfo slot value`. */
struct Word {
    enum class Kind { Coef, Adrs, Lfo } kind = Kind::Coef;
    int slot = 0;
    int64_t value = 0;
};

struct Options {
    std::string input;
    std::string output;
    /** The starting type: a variation preset key, or a base type with zero defaults. */
    bool byKey = true;
    int msb = 64;
    int lsb = 0;
    int base = 124;
    std::vector<std::pair<int, int>> user;
    std::vector<std::pair<int, int>> hidden;
    int mode = 2;
    int config = 0;
    /** 0: the input file's rate. */
    double rate = 0.0;
    /** -1: the input's length. */
    int64_t frames = -1;
    std::vector<Change> changes;
    std::string words;
};

/** Parses the command line; on failure returns false with a message in `error`. */
bool ParseArguments(int argc, char** argv, Options& options, std::string& error);
/** Reads one word a line from `path` (blank lines and lines from '#' ignored). */
bool ReadWords(const std::string& path, std::vector<Word>& words, std::string& error);
/** Renders; on failure returns false with a message, and leaves no output file behind. */
bool Render(const Options& options, std::string& error);

extern const char* const kUsage;

}  // namespace veltrano::fxrender
