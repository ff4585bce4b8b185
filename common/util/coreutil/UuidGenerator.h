#pragma once

#include <string>

namespace VELTRANO {

/** Random (version 4) UUID texts. Any thread. */
class UuidGenerator final {
public:
    UuidGenerator() = delete;

    /** 36 characters, groups of 8-4-4-4-12 hexadecimal digits; upper case unless `lower_case`. */
    static std::string generate(bool lower_case = false);
};

}  // namespace VELTRANO
