#pragma once

#include "KeyedEnum.h"

#include <cstdint>

namespace VELTRANO {

/** The pieces of web content the navigator can address. */
enum class WebContentKey : std::int32_t {
    eula = 0,
    privacyPolicy = 1,
    websiteTermsOfUse = 2,
    inquiry = 3,
    news = 4,
    manual = 5,
    faq = 6,
    download = 7,
    accountManagement = 8,
    songReport = 9,
};

VELTRANO_KEYED_ENUM_ITERATION(WebContentKey, 10)

}  // namespace VELTRANO
