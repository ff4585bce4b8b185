// Writes the application's reverb, as the engine's core runs it, for the independent model: the register
// words and addresses the algorithm sent, then the core's output for a unit impulse (left 1, right 0.5)
// after priming. Usage: heff_rev_render RATE AMOUNT FRAMES OUT.bin
#include "rev_fixture.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: heff_rev_render RATE AMOUNT FRAMES OUT\n");
        return 2;
    }
    const int rate = std::atoi(argv[1]);
    const int frames = std::atoi(argv[3]);
    if (rate < 8000 || frames < 1 || frames > 10000000) {
        std::fprintf(stderr, "bad rate or frame count\n");
        return 2;
    }
    rev_test::PrimedCore c(static_cast<float>(rate), std::atoi(argv[2]));
    const UP_CBlock_s& r = c.Block().rec;
    const auto out = c.Impulse(frames, 0.5f);
    std::FILE* f = std::fopen(argv[4], "wb");
    if (f == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    bool ok = std::fwrite(r.coef, sizeof(int16_t), 96, f) == 96 &&
              std::fwrite(r.adrs, sizeof(uint32_t), 32, f) == 32;
    for (const auto& ch : out) {
        ok = ok && std::fwrite(ch.data(), sizeof(float), ch.size(), f) == ch.size();
    }
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
