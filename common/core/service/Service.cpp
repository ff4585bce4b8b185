#include "Service.h"

#include <ServiceAudioHanger.h>

#include <utility>

namespace VELTRANO {

namespace {

constexpr uint32_t kShown = 2;

}  // namespace

Service::Service(const std::shared_ptr<ServiceBroadcasterDelegate>& broadcaster,
                 const std::shared_ptr<ServiceAudioHangerDelegate>& audio_hanger)
    : m_broadcaster(broadcaster), m_audio_hanger(audio_hanger) {}

ServiceNotification Service::answerTo(const ServiceCommand& command) {
    ServiceNotification answer;
    answer.serviceId = command.serviceId;
    answer.widgetId = command.widgetId;
    answer.entityId = command.entityId;
    answer.transactionId = command.transactionId;
    return answer;
}

void Service::request(const ServiceCommand& command) {
    switch (command.getOperation()) {
        case ServiceCommand::kValue:
            requestValue(command);
            return;
        case ServiceCommand::kAppendix:
            requestAppendix(command);
            return;
        case ServiceCommand::kAction:
            requestAction(command);
            return;
        default: {
            ServiceNotification answer = answerTo(command);
            answer.error = ServiceError::invalidOperation;
            broadcast(answer);
            return;
        }
    }
}

void Service::initialize(const std::shared_ptr<ToolOption>& /*option*/) {}

void Service::finalize() {}

ServiceValueResult Service::value(int32_t /*widget_id*/, const std::string& /*entity_id*/) {
    return ServiceValueResult{ServiceValue{}, ServiceError::none};
}

ServiceAppendixResult Service::appendix(int32_t /*widget_id*/, const std::string& /*entity_id*/) {
    return ServiceAppendixResult{ServiceValueAppendix{}, ServiceError::none};
}

ServiceError Service::act(int32_t /*widget_id*/, const std::string& /*entity_id*/,
                          const ServiceValue& /*value*/) {
    return ServiceError::none;
}

std::optional<uint32_t> Service::viewState(int32_t /*widget_id*/, const std::string& /*entity_id*/) {
    return std::nullopt;
}

void Service::requestValue(const ServiceCommand& command) {
    ServiceNotification answer = answerTo(command);
    try {
        const ServiceValueResult result = value(command.widgetId, command.entityId);
        const std::optional<uint32_t> state = viewState(command.widgetId, command.entityId);
        if (result.value) {
            answer.value = *result.value;
        }
        answer.state = state.value_or(kShown);
        answer.error = result.error.value_or(ServiceError::none);
    } catch (...) {
        answer = answerTo(command);
        answer.error = ServiceError::badService;
    }
    broadcast(answer);
}

void Service::requestAppendix(const ServiceCommand& command) {
    ServiceNotification answer = answerTo(command);
    try {
        const ServiceAppendixResult result = appendix(command.widgetId, command.entityId);
        if (result.appendix) {
            answer.range = result.appendix->range;
            answer.options = result.appendix->options;
            answer.defaultValue = result.appendix->defaultValue;
        }
        answer.error = result.error.value_or(ServiceError::none);
    } catch (...) {
        answer = answerTo(command);
        answer.error = ServiceError::badService;
    }
    broadcast(answer);
}

void Service::requestAction(const ServiceCommand& command) {
    ServiceNotification answer = answerTo(command);
    try {
        const ServiceValue copy = command.value;
        answer.error = act(command.widgetId, command.entityId, copy);
    } catch (...) {
        answer.error = ServiceError::badService;
    }
    broadcast(answer);
}

void Service::subscribe(Notification::Key key, Broadcaster::Handler handler) {
    if (const auto broadcaster = m_broadcaster.lock()) {
        // An empty owner (a service not held by a shared pointer) subscribes nothing.
        broadcaster->subscribe(weak_from_this().lock(), key, std::move(handler));
    }
}

void Service::unsubscribe(Notification::Key key) {
    if (const auto broadcaster = m_broadcaster.lock()) {
        broadcaster->unsubscribe(weak_from_this().lock(), key);
    }
}

void Service::broadcast(const ServiceNotification& notification) {
    if (const auto broadcaster = m_broadcaster.lock()) {
        broadcaster->broadcast(notification);
    }
}

std::string Service::insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                     int32_t last) {
    const auto hanger = m_audio_hanger.lock();
    return hanger ? hanger->insertAudioHook(first, node, std::move(receiver), last) : std::string();
}

bool Service::removeAudioHook(const std::string& id) {
    const auto hanger = m_audio_hanger.lock();
    return hanger ? hanger->removeAudioHook(id) : false;
}

}  // namespace VELTRANO
