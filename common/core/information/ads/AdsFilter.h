#pragma once

#include "Ads.h"

#include <InformationFilter.h>

namespace VELTRANO {

/** The ads a page may show now for a country, in display order (see `InformationFilter`). */
using AdsFilter = InformationFilter<Ads>;

}  // namespace VELTRANO
