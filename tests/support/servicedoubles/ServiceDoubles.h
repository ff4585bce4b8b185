#pragma once

// A broadcaster that keeps every notification a service sends, and a composition root that answers
// empty for everything, for tests to derive from and give only the parts their service reads.

#include <CoreContextDataSource.h>
#include <ServiceBroadcasterDelegate.h>
#include <ServiceNotification.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltrano_test {

class RecordingBroadcaster final : public VELTRANO::ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, VELTRANO::Notification::Key,
                   VELTRANO::Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, VELTRANO::Notification::Key) override {}
    void broadcast(const VELTRANO::ServiceNotification& notification) override {
        sent.push_back(notification);
    }

    std::vector<VELTRANO::ServiceNotification> sent;
};

class EmptyCoreContext : public VELTRANO::CoreContextDataSource {
public:
    std::shared_ptr<VELTRANO::Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<VELTRANO::WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<VELTRANO::LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<VELTRANO::StudioDataSource> studioDataSource() const override { return nullptr; }
};

}  // namespace veltrano_test
