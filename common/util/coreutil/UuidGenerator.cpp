#include "UuidGenerator.h"

#include <botan/auto_rng.h>
#include <botan/uuid.h>

#include <algorithm>
#include <cctype>

namespace VELTRANO {

std::string UuidGenerator::generate(bool lower_case) {
    // A generator per call: nothing is shared between threads.
    Botan::AutoSeeded_RNG rng;
    std::string text = Botan::UUID(rng).to_string();  // version 4, variant 1, upper case
    if (lower_case) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return text;
}

}  // namespace VELTRANO
