#include "Rng.h"

#include <botan/auto_rng.h>

namespace VELTRANO {

Botan::RandomNumberGenerator& rng() {
    // Never destroyed: threads that encrypt during the process's exit still find it.
    static Botan::AutoSeeded_RNG* const generator = new Botan::AutoSeeded_RNG(1024);
    return *generator;
}

}  // namespace VELTRANO
