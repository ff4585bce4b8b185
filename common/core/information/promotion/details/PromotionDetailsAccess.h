#pragma once

#include <LocaleParameter.h>
#include <PromotionAccessPattern.h>
#include <PromotionDetails.h>
#include <PromotionDetailsAccessDelegate.h>

#include <functional>
#include <memory>
#include <string>

namespace VELTRANO {

/** One promotion's details (read from its {"promotion": ...} envelope) and the registration for it, over
 *  the access delegate held weakly. Made shared. Main thread; callbacks on the web client's worker thread. */
class PromotionDetailsAccess final : public std::enable_shared_from_this<PromotionDetailsAccess> {
public:
    using Callback = promotion::RecordCallback<PromotionDetails>;
    using RegistrationCallback = std::function<void(const WebResponse::Error&)>;

    explicit PromotionDetailsAccess(const std::shared_ptr<PromotionDetailsAccessDelegate>& delegate)
        : m_delegate(delegate) {}

    /** Whether the web client queued the request; false (the callback never runs) without a delegate. */
    bool downloadPromotionDetails(const PromotionDetailsParameter& parameter, Callback callback) const;
    /** The same for the registration; its answer's body is not read. */
    bool registerForPromotion(const std::string& id, RegistrationCallback callback) const;

private:
    std::weak_ptr<PromotionDetailsAccessDelegate> m_delegate;
};

}  // namespace VELTRANO
