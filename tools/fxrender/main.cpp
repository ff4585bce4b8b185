/*
 * Exits with 2 and the usage text when the arguments cannot be parsed, with 1 when rendering fails
 * and with 0 on success.
 */
#include "fxrender.h"

#include <cstdio>

int main(int argc, char** argv) {
    veltrano::fxrender::Options options;
    std::string error;
    if (!veltrano::fxrender::ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "veltrano-fxrender: %s\n%s", error.c_str(), veltrano::fxrender::kUsage);
        return 2;
    }
    if (!veltrano::fxrender::Render(options, error)) {
        std::fprintf(stderr, "veltrano-fxrender: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
