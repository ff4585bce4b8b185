// Writes the early-reflection kernel's response for the independent model: register words (96, raw) and
// address slots (32), either drawn from a seed or as the early-reflection family sends them for a local
// type, then both outputs for an impulse (left 1, right 0.5) after the level ramps settled.
// Usage: heff_er_render SEED CROSSING FRAMES OUT.bin, or heff_er_render type LOCALTYPE FRAMES OUT.bin
#include "er_fixture.h"
#include "rev_fixture.h"

#include <u5m_er.h>

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: heff_er_render SEED CROSSING FRAMES OUT\n");
        return 2;
    }
    const int frames = std::atoi(argv[3]);
    if (frames < 1 || frames > 10000000) {
        std::fprintf(stderr, "bad frame count\n");
        return 2;
    }
    er_test::Registers regs(static_cast<unsigned>(std::atoi(argv[1])), std::atoi(argv[2]) != 0);
    if (std::strcmp(argv[1], "type") == 0) {
        const int type = std::atoi(argv[2]);
        if (type < 0 || type > 6) {
            std::fprintf(stderr, "bad local type\n");
            return 2;
        }
        rev_test::FakeBlock b(static_cast<uint8_t>(type), 44100, 2, &u5m_ErList);
        b.Setup();
        std::copy(std::begin(b.coef), std::end(b.coef), regs.coef);
        std::copy(std::begin(b.adrs), std::end(b.adrs), regs.adrs);
    }
    er_test::Kernel k;
    regs.Load(k.k);
    k.Prime();
    std::vector<float> l(static_cast<size_t>(frames), 0.0f), r(l);
    l[0] = 1.0f;
    r[0] = 0.5f;
    const std::vector<float> out = k.Run(l, r);
    std::FILE* f = std::fopen(argv[4], "wb");
    if (f == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    bool ok = std::fwrite(regs.coef, sizeof(int16_t), 96, f) == 96 &&
              std::fwrite(regs.adrs, sizeof(uint32_t), 32, f) == 32 &&
              std::fwrite(out.data(), sizeof(float), out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
