#include "ServiceManager.h"

#include <AudioDeviceService.h>
#include <Base64Codec.h>
#include <BridgeBroadcaster.h>
#include <ConsoleService.h>
#include <EnvironmentService.h>
#include <LifecycleService.h>
#include <PersistenceService.h>
#include <QLService.h>
#include <RecorderService.h>
#include <ServiceAudioHanger.h>
#include <ServiceBroadcaster.h>
#include <ServiceCommandReader.h>
#include <ToolOption.h>
#include <ToolPlayerServices.h>

#include <algorithm>

namespace VELTRANO {

ServiceManager::ServiceManager()
    : m_tool_option(std::make_shared<ToolOption>()),
      m_service_broadcaster(std::make_shared<ServiceBroadcaster>()),
      m_audio_hanger(std::make_shared<ServiceAudioHanger>()) {}

ServiceManager::~ServiceManager() = default;

void ServiceManager::initialize(const std::string& tools_path,
                                const std::shared_ptr<CoreContextDataSource>& core_context,
                                const std::shared_ptr<QLContextDataSource>& ql_context,
                                const std::shared_ptr<AudioHanger>& audio_hanger) {
    if (m_initialized) {
        return;
    }
    m_initialized = true;
    m_tools_path = tools_path;
    m_core_context = core_context;
    m_ql_context = ql_context;
    m_service_broadcaster->initialize();
    m_audio_hanger->initialize(audio_hanger);

    // In the order of the protocol's service table; services of other features register themselves.
    const std::vector<std::shared_ptr<Service>> made = {
        std::make_shared<AudioDeviceService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<LifecycleService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<EnvironmentService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<PersistenceService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<ConsoleService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<MetronomeService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<AudioPlayerService>(m_service_broadcaster, m_audio_hanger),
        std::make_shared<RecorderService>(m_service_broadcaster, m_audio_hanger),
    };
    for (const auto& service : made) {
        insert(service);
    }
    for (const auto& [id, service] : m_services) {
        prepare(service);
    }
}

bool ServiceManager::insert(const std::shared_ptr<Service>& service) {
    try {
        return m_services.emplace(service->id(), service).second;
    } catch (...) {
        return false;
    }
}

bool ServiceManager::prepare(const std::shared_ptr<Service>& service) const {
    try {
        service->initialize(m_tool_option);
        if (auto* core_service = dynamic_cast<CoreService*>(service.get())) {
            core_service->setCoreContextDataSource(m_core_context.lock());
            if (auto* ql_service = dynamic_cast<QLService*>(core_service)) {
                ql_service->setQlContextDataSource(m_ql_context.lock());
            }
        }
        return true;
    } catch (...) {
        // A service that cannot start stays without its data sources and answers for itself.
        return false;
    }
}

bool ServiceManager::registerService(const std::shared_ptr<Service>& service) {
    if (!service) {
        return false;
    }
    std::string id;
    try {
        id = service->id();
    } catch (...) {
        return false;
    }
    const auto found = m_services.find(id);
    if (found != m_services.end() && found->second != service) {
        try {
            found->second->finalize();
        } catch (...) {
            // The replaced service's failure to finish must not keep the new one out.
        }
    }
    m_services[id] = service;
    prepare(service);
    return true;
}

void ServiceManager::request(const std::string& message, const std::string& /*tool_id*/) {
    const std::string text = Base64Codec::decode(message);
    if (text.empty()) {
        return;
    }
    const std::optional<ServiceCommand> command = ServiceCommandReader::read(text);
    if (!command) {
        answerWithError(ServiceError::badParsing);
        return;
    }
    const auto service = getService(command->serviceId);
    if (!service) {
        answerWithError(ServiceError::unknownServiceId);
        return;
    }
    try {
        service->request(*command);
    } catch (...) {
        // The base answers its own failures; this only keeps an exception off the main loop.
    }
}

void ServiceManager::answerWithError(const ServiceError& error) const {
    ServiceNotification answer;
    answer.serviceId.clear();
    answer.widgetId = -1;
    answer.entityId.clear();
    answer.transactionId = -1;
    answer.error = error;
    broadcast(answer);
}

std::shared_ptr<Service> ServiceManager::getService(const std::string& service_id) const {
    const auto found = m_services.find(service_id);
    return found == m_services.end() ? nullptr : found->second;
}

std::vector<std::string> ServiceManager::serviceIds() const {
    std::vector<std::string> ids;
    ids.reserve(m_services.size());
    for (const auto& [id, service] : m_services) {
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void ServiceManager::broadcast(const ServiceNotification& notification) const {
    BridgeBroadcaster::post(notification);
}

void ServiceManager::finalize() {
    for (const auto& [id, service] : m_services) {
        try {
            service->finalize();
        } catch (...) {
            // One service failing to finish must not keep the others running.
        }
    }
    m_service_broadcaster->finalize();
    m_audio_hanger->finalize();
}

}  // namespace VELTRANO
