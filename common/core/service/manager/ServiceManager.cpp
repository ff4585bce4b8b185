#include "ServiceManager.h"

#include <AudioDeviceService.h>
#include <Base64Codec.h>
#include <BridgeBroadcaster.h>
#include <CommunityService.h>
#include <ConsoleService.h>
#include <EnvironmentService.h>
#include <LifecycleService.h>
#include <NavigationService.h>
#include <NewsService.h>
#include <AccountService.h>
#include <PersistenceService.h>
#include <PreferencesService.h>
#include <ProfileEditorService.h>
#include <ProfileService.h>
#include <QLService.h>
#include <RecorderService.h>
#include <ServiceAudioHanger.h>
#include <ServiceBroadcaster.h>
#include <ServiceCommandReader.h>
#include <SettingsService.h>
#include <SystemService.h>
#include <ToolOption.h>
#include <ToolPlayerServices.h>
#include <LobbyService.h>
#include <RoomEditorService.h>
#include <StudioService.h>
#include <ToolboxService.h>
#include <Identifier.h>

#include <algorithm>

namespace VELTRANO {

namespace {

/** A row's service until its own is built: it answers every command as the base does. */
template <class Base>
class RowService final : public Base {
public:
    RowService(const ServiceManager::Row& row, const std::shared_ptr<ServiceBroadcaster>& broadcaster,
               const std::shared_ptr<ServiceAudioHanger>& audio_hanger)
        : Base(broadcaster, audio_hanger), m_row(row) {}

    std::string id() const override { return *m_row.id; }
    std::string name() const override { return m_row.name; }
    std::string version() const override { return m_row.version; }

private:
    const ServiceManager::Row& m_row;
};

/** The services built here, by id. */
ServiceManager::Maker builtMaker(const std::string& id) {
    const auto make = [](auto tag) -> ServiceManager::Maker {
        using Made = typename decltype(tag)::type;
        return [](const std::shared_ptr<ServiceBroadcaster>& broadcaster,
                  const std::shared_ptr<ServiceAudioHanger>& audio_hanger) -> std::shared_ptr<Service> {
            return std::make_shared<Made>(broadcaster, audio_hanger);
        };
    };
    if (id == Identifier::Service::system) {
        return make(std::type_identity<SystemService>());
    }
    if (id == Identifier::Service::audioDevice) {
        return make(std::type_identity<AudioDeviceService>());
    }
    if (id == Identifier::Service::lifecycle) {
        return make(std::type_identity<LifecycleService>());
    }
    if (id == Identifier::Service::settings) {
        return make(std::type_identity<SettingsService>());
    }
    if (id == Identifier::Service::preferences) {
        return make(std::type_identity<PreferencesService>());
    }
    if (id == Identifier::Service::persistence) {
        return make(std::type_identity<PersistenceService>());
    }
    if (id == Identifier::Service::environment) {
        return make(std::type_identity<EnvironmentService>());
    }
    if (id == Identifier::Service::account) {
        return make(std::type_identity<AccountService>());
    }
    if (id == Identifier::Service::console) {
        return make(std::type_identity<ConsoleService>());
    }
    if (id == Identifier::Service::toolbox) {
        return make(std::type_identity<ToolboxService>());
    }
    if (id == Identifier::Service::profile) {
        return make(std::type_identity<ProfileService>());
    }
    if (id == Identifier::Service::profileEditor) {
        return make(std::type_identity<ProfileEditorService>());
    }
    if (id == Identifier::Service::lobby) {
        return make(std::type_identity<LobbyService>());
    }
    if (id == Identifier::Service::roomEditor) {
        return make(std::type_identity<RoomEditorService>());
    }
    if (id == Identifier::Service::comunity) {
        return make(std::type_identity<CommunityService>());
    }
    if (id == Identifier::Service::studio) {
        return make(std::type_identity<StudioService>());
    }
    if (id == Identifier::Service::navigation) {
        return make(std::type_identity<NavigationService>());
    }
    if (id == Identifier::Service::recorder) {
        return make(std::type_identity<RecorderService>());
    }
    if (id == Identifier::Service::news) {
        return make(std::type_identity<NewsService>());
    }
    if (id == Identifier::Service::metronome) {
        return make(std::type_identity<MetronomeService>());
    }
    if (id == Identifier::Service::audioPlayer) {
        return make(std::type_identity<AudioPlayerService>());
    }
    return nullptr;
}

}  // namespace

const std::array<ServiceManager::Row, 21>& ServiceManager::serviceTable() {
    using S = Identifier::Service;
    static const std::array<Row, 21> table = {{
        {"System", &S::system, "2.0.0", true},
        {"AudioDevice", &S::audioDevice, "2.0.0", true},
        {"Lifecycle", &S::lifecycle, "2.0.0", false},
        {"Settings", &S::settings, "2.0.0", false},
        {"Preferences", &S::preferences, "2.0.0", false},
        {"Persistence", &S::persistence, "2.0.0", false},
        {"Account", &S::account, "2.0.0", false},
        {"Environment", &S::environment, "2.0.0", true},
        {"Profile", &S::profile, "2.0.0", false},
        {"ProfileEditor", &S::profileEditor, "2.0.0", false},
        {"Lobby", &S::lobby, "2.0.0", false},
        {"RoomEditor", &S::roomEditor, "2.0.0", false},
        {"Community", &S::comunity, "2.0.0", false},
        {"Console", &S::console, "2.0.0", true},
        {"Navigation", &S::navigation, "2.0.1", false},
        {"Studio", &S::studio, "2.0.0", false},
        {"Toolbox", &S::toolbox, "2.0.0", false},
        {"Recorder", &S::recorder, "2.0.0", true},
        {"News", &S::news, "2.0.0", false},
        {"Metronome", &S::metronome, "2.0.0", true},
        {"AudioPlayer", &S::audioPlayer, "2.0.0", true},
    }};
    return table;
}

void ServiceManager::setMaker(const std::string& service_id, Maker maker) {
    const auto& table = serviceTable();
    const bool known =
        std::any_of(table.begin(), table.end(), [&](const Row& row) { return *row.id == service_id; });
    if (known && maker && !m_initialized) {
        m_makers[service_id] = std::move(maker);
    }
}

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
    m_tool_option->setPersistenceDirectory(tools_path);
    m_core_context = core_context;
    m_ql_context = ql_context;
    m_service_broadcaster->initialize();
    m_audio_hanger->initialize(audio_hanger);

    for (const Row& row : serviceTable()) {
        std::shared_ptr<Service> service;
        try {
            const auto given = m_makers.find(*row.id);
            const Maker maker = given != m_makers.end() ? given->second : builtMaker(*row.id);
            if (maker) {
                service = maker(m_service_broadcaster, m_audio_hanger);
            } else if (row.engine) {
                service = std::make_shared<RowService<QLService>>(row, m_service_broadcaster, m_audio_hanger);
            } else {
                service =
                    std::make_shared<RowService<CoreService>>(row, m_service_broadcaster, m_audio_hanger);
            }
        } catch (...) {
            // A service that cannot be made leaves its row empty: its commands get unknownServiceId.
        }
        if (service) {
            insert(service);
        }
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
