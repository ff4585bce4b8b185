#pragma once

#include "KeyedEnum.h"

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The languages of translated texts. */
enum class Language : int32_t {
    english = 0,
    japanese = 1,
    korean = 2,
};

VELTRANO_KEYED_ENUM_ITERATION(Language, 3)

/** The language's key text ("en", "ja", "ko"); "" for any other value. */
inline std::string languageKey(Language language) {
    switch (language) {
        case Language::english:
            return "en";
        case Language::japanese:
            return "ja";
        case Language::korean:
            return "ko";
    }
    return std::string();
}

}  // namespace VELTRANO
