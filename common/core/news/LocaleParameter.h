#pragma once

#include <Country.h>
#include <Language.h>

#include <optional>
#include <string>

namespace VELTRANO {

/** The locale of a localised download: the identity provider's country and the language, each optional. */
struct LocaleParameter {
    std::optional<Country> targetIdp;
    std::optional<Language> lang;
};

/** One promotion's details in a locale. */
struct PromotionDetailsParameter {
    LocaleParameter locale;
    std::string promotionId;
};

}  // namespace VELTRANO
