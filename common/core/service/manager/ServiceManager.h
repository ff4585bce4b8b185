#pragma once

#include <ServiceError.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace VELTRANO {

class AudioHanger;
class CoreContextDataSource;
class QLContextDataSource;
class Service;
class ServiceAudioHanger;
class ServiceBroadcaster;
struct ServiceNotification;
class ToolOption;

/**
 * Owns the tool services, one per identifier, and is the single entry of every page message: it decodes
 * the Base64 text, reads the command, finds the service by its id and hands the command over. Messages
 * that cannot be read or that name no known service are answered here; everything else is answered by
 * the service. Make it with `std::make_shared`. Main thread; never throws.
 */
class ServiceManager final : public std::enable_shared_from_this<ServiceManager> {
public:
    /** One row of the protocol's service table. */
    struct Row {
        const char* name;
        const std::string* id;
        const char* version;
        /** The service reads the engine's widgets (a `QLService`). */
        bool engine;
    };
    /** The 21 services, in the order they are made. */
    static const std::array<Row, 21>& serviceTable();

    /** Makes the service of one row with the manager's broadcaster and audio hanger. */
    using Maker = std::function<std::shared_ptr<Service>(const std::shared_ptr<ServiceBroadcaster>&,
                                                         const std::shared_ptr<ServiceAudioHanger>&)>;

    ServiceManager();
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;
    ServiceManager(ServiceManager&&) = delete;
    ServiceManager& operator=(ServiceManager&&) = delete;

    /**
     * Puts `maker`'s service in the place of the row with that id (before `initialize`; an id outside the
     * table is ignored). The composition root uses it for services whose managers live outside this
     * module, tests for recording services.
     */
    void setMaker(const std::string& service_id, Maker maker);

    /**
     * Stores `tools_path` as the tool option's "persistenceDirectory", joins the service broadcaster to
     * the bus, hands `audio_hanger` (held weakly; may be empty) to the services' audio hanger, then makes
     * the 21 services of the table in its order, each with the shared broadcaster and audio hanger (a row
     * whose service is not built yet gets one that answers as the base does, with the row's id, name and
     * version). Then, in the set's order, each gets `initialize` with the tool option, the core context
     * and, for engine services, the engine context; a service that throws there is skipped and the next
     * one still runs. A second call does nothing.
     */
    void initialize(const std::string& tools_path, const std::shared_ptr<CoreContextDataSource>& core_context,
                    const std::shared_ptr<QLContextDataSource>& ql_context,
                    const std::shared_ptr<AudioHanger>& audio_hanger = nullptr);

    /**
     * Adds a service made elsewhere and gives it the tool option and the data sources the manager was
     * initialised with; a service with the same id is replaced (after its `finalize`). False for a null
     * service.
     */
    bool registerService(const std::shared_ptr<Service>& service);

    /**
     * One page message, the Base64 text of one JSON command. Undecodable or empty Base64: no answer.
     * Unreadable command: badParsing; unknown service id: unknownServiceId; both answers carry an empty
     * service id, widget -1, an empty entity id and transaction -1. The tool id is not used.
     */
    void request(const std::string& message, const std::string& tool_id);

    /** The service with that exact id; empty when there is none. */
    std::shared_ptr<Service> getService(const std::string& service_id) const;

    /** The ids of the services held, sorted. */
    std::vector<std::string> serviceIds() const;

    /** Sends a notification straight to the pages. */
    void broadcast(const ServiceNotification& notification) const;

    /**
     * Every service's `finalize` (what one throws is swallowed), then the broadcaster leaves the bus, then
     * the audio hanger is finalised.
     */
    void finalize();

    const std::shared_ptr<ServiceBroadcaster>& serviceBroadcaster() const { return m_service_broadcaster; }
    const std::shared_ptr<ToolOption>& toolOption() const { return m_tool_option; }
    const std::shared_ptr<ServiceAudioHanger>& serviceAudioHanger() const { return m_audio_hanger; }
    const std::string& toolsPath() const { return m_tools_path; }

private:
    /** Inserts unless the id is taken; true when inserted. */
    bool insert(const std::shared_ptr<Service>& service);
    /** Gives one service its option and data sources; false when it threw. */
    bool prepare(const std::shared_ptr<Service>& service) const;
    void answerWithError(const ServiceError& error) const;

    bool m_initialized = false;
    std::string m_tools_path;
    std::shared_ptr<ToolOption> m_tool_option;
    std::shared_ptr<ServiceBroadcaster> m_service_broadcaster;
    std::shared_ptr<ServiceAudioHanger> m_audio_hanger;
    std::weak_ptr<CoreContextDataSource> m_core_context;
    std::weak_ptr<QLContextDataSource> m_ql_context;
    std::unordered_map<std::string, std::shared_ptr<Service>> m_services;
    std::unordered_map<std::string, Maker> m_makers;
};

}  // namespace VELTRANO
