#pragma once

#include "PromotionAccessPattern.h"

#include <LoadingStatus.h>
#include <WidgetBroadcastProvider.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace VELTRANO::promotion {

/**
 * The loading status of a provider's one download with its status widget, broadcast at every change
 * (also one that keeps the value). A member of its provider, which broadcasts for it. Any thread.
 */
class LoadingWidget {
public:
    LoadingWidget(const WidgetBroadcastProvider& widgets, int64_t widget_id)
        : m_widgets(widgets), m_widget_id(widget_id) {}

    LoadingStatus get() const { return m_status.load(); }

    void set(LoadingStatus status) {
        m_status.exchange(status);
        m_widgets.broadcastWidget(m_widget_id, "");
    }

    /** Loading, then `queue`: a request the web client did not queue never answers, so the status goes
     *  back to idle at once. Whether it was queued. */
    bool start(const std::function<bool()>& queue) {
        set(LoadingStatus::loading);
        const bool queued = queue();
        if (!queued) {
            set(LoadingStatus::idle);
        }
        return queued;
    }

private:
    const WidgetBroadcastProvider& m_widgets;
    const int64_t m_widget_id;
    std::atomic<LoadingStatus> m_status{LoadingStatus::idle};
};

/** A download callback that hands the answer to `handle` of the owner while the owner lives. */
template <typename Owner, typename Record>
RecordCallback<Record> deliverTo(std::weak_ptr<Owner> owner,
                                 void (Owner::*handle)(const WebResponse::Error&, std::unique_ptr<Record>)) {
    return
        [owner = std::move(owner), handle](const WebResponse::Error& error, std::unique_ptr<Record> record) {
            if (const auto self = owner.lock()) {
                ((*self).*handle)(error, std::move(record));
            }
        };
}

}  // namespace VELTRANO::promotion
