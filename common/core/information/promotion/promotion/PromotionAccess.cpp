/*
 * Forwards a promotion download to the access delegate while that still exists, wrapping the
 * caller's callback so that the JSON body arrives as a `Promotion`.
 */
#include "PromotionAccess.h"

#include <JsonSerializer.h>

namespace VELTRANO {

bool PromotionAccess::downloadPromotion(const LocaleParameter& parameter, Callback callback) const {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    return delegate->downloadPromotion(
        parameter, promotion::recordHandler<PromotionAccess, Promotion>(
                       weak_from_this(), &JsonSerializer::deserialize<Promotion>, std::move(callback)));
}

}  // namespace VELTRANO
