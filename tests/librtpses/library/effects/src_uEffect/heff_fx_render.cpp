// Runs one base type of the effect block, as the engine's core selects it, over a mono input fed to both
// channels, and writes the left output, then the right. The input is a unit impulse of FRAMES frames
// ("impulse:FRAMES") or a file of 32-bit floats; each output channel is 32-bit floats of the input's length.
// User parameters follow as INDEX=VALUE. Usage: heff_fx_render RATE BASE INPUT OUT [INDEX=VALUE...]
#include <sef_block.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool ReadInput(const char* spec, std::vector<float>& x) {
    if (std::strncmp(spec, "impulse:", 8) == 0) {
        const long n = std::strtol(spec + 8, nullptr, 10);
        if (n < 1 || n > 10000000) {
            return false;
        }
        x.assign(static_cast<size_t>(n), 0.0f);
        x[0] = 1.0f;
        return true;
    }
    std::FILE* f = std::fopen(spec, "rb");
    if (f == nullptr) {
        return false;
    }
    float v = 0.0f;
    while (x.size() < 10000000 && std::fread(&v, sizeof v, 1, f) == 1) {
        x.push_back(v);
    }
    std::fclose(f);
    return !x.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: heff_fx_render RATE BASE INPUT OUT [INDEX=VALUE...]\n");
        return 2;
    }
    const long rate = std::strtol(argv[1], nullptr, 10);
    const long base = std::strtol(argv[2], nullptr, 10);
    std::vector<float> x;
    if (rate < 8000 || rate > 192000 || base < 0 || base > 267 || !ReadInput(argv[3], x)) {
        std::fprintf(stderr, "bad rate, base type or input\n");
        return 2;
    }
    uint16_t user[32] = {};
    const uint16_t hidden[32] = {64};
    for (int k = 5; k < argc; ++k) {
        char* end = nullptr;
        const long index = std::strtol(argv[k], &end, 10);
        if (end == argv[k] || *end != '=' || index < 0 || index > 31) {
            std::fprintf(stderr, "bad parameter %s\n", argv[k]);
            return 2;
        }
        user[index] = static_cast<uint16_t>(std::strtol(end + 1, nullptr, 10));
    }
    std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    if (!block) {
        return 1;
    }
    block->SetSampleRate(static_cast<float>(rate));
    block->SetType(static_cast<uint32_t>(base), user, hidden);
    // The selection's fade-in and every level ramp settle on silence first.
    std::vector<float> quiet(4096, 0.0f), sink(4096);
    float* qi[2] = {quiet.data(), quiet.data()};
    float* qo[2] = {sink.data(), sink.data()};
    for (int k = 0; k < 8; ++k) {
        block->Process(qi, qo, 4096);
    }
    std::vector<float> left(x.size()), right(x.size());
    for (size_t done = 0; done < x.size(); done += 4096) {
        const int n = static_cast<int>(std::min<size_t>(4096, x.size() - done));
        std::vector<float> a(x.begin() + static_cast<long>(done), x.begin() + static_cast<long>(done) + n);
        std::vector<float> b(a);
        float* in[2] = {a.data(), b.data()};
        float* out[2] = {left.data() + done, right.data() + done};
        block->Process(in, out, n);
    }
    std::FILE* f = std::fopen(argv[4], "wb");
    if (f == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool ok = std::fwrite(left.data(), sizeof(float), left.size(), f) == left.size() &&
                    std::fwrite(right.data(), sizeof(float), right.size(), f) == right.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
