#pragma once

#include "InformationFilter.h"
#include "News.h"

namespace VELTRANO {

/** The news a page may show now for a country (see `InformationFilter`). */
using NewsFilter = InformationFilter<News>;

}  // namespace VELTRANO
