#pragma once

#include "ServiceCommand.h"
#include "ServiceResult.h"

#include <AudioHook.h>
#include <Notification.h>
#include <ServiceBroadcasterDelegate.h>
#include <ServiceNotification.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

class ServiceAudioHangerDelegate;
class ToolOption;

/**
 * Base of every tool service: numbered widgets whose value, appendix and action a page may ask for.
 * `request` answers every command with exactly one notification through the broadcaster delegate; a
 * service that throws while answering answers `badService`. Both delegates are held weakly: once the
 * broadcaster is gone, answers are dropped. Make services with `std::make_shared`. Main thread.
 */
class Service : public std::enable_shared_from_this<Service> {
public:
    Service(const std::shared_ptr<ServiceBroadcasterDelegate>& broadcaster,
            const std::shared_ptr<ServiceAudioHangerDelegate>& audio_hanger);
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    Service(Service&&) = delete;
    Service& operator=(Service&&) = delete;

    virtual std::string id() const = 0;
    virtual std::string name() const = 0;
    virtual std::string version() const = 0;

    /** Operation 0, 1, 2 go to `requestValue`, `requestAppendix`, `requestAction`; others: invalidOperation.
     */
    virtual void request(const ServiceCommand& command);

    virtual void initialize(const std::shared_ptr<ToolOption>& option);
    virtual void finalize();

    /** Default: no value, error none. */
    virtual ServiceValueResult value(int32_t widget_id, const std::string& entity_id);
    /** Default: an empty appendix, error none. */
    virtual ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id);
    /** Default: none, nothing done. */
    virtual ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value);
    /** Default: no view state (answers then carry 2). */
    virtual std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id);

    virtual void requestValue(const ServiceCommand& command);
    virtual void requestAppendix(const ServiceCommand& command);
    virtual void requestAction(const ServiceCommand& command);

    /** Subscribes this service (as owner) on the main bus; nothing when the broadcaster is gone. */
    virtual void subscribe(Notification::Key key, Broadcaster::Handler handler);
    virtual void unsubscribe(Notification::Key key);

    /** Sends a notification to the tool pages; dropped when the broadcaster is gone. */
    virtual void broadcast(const ServiceNotification& notification);

    /** Hangs a receiver in the audio mix through the audio-hanger delegate; "" once it is gone. */
    virtual std::string insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                        int32_t last);
    /** Takes a hook out of the audio mix; false once the audio-hanger delegate is gone. */
    virtual bool removeAudioHook(const std::string& id);

private:
    static ServiceNotification answerTo(const ServiceCommand& command);

    std::weak_ptr<ServiceBroadcasterDelegate> m_broadcaster;
    std::weak_ptr<ServiceAudioHangerDelegate> m_audio_hanger;
};

}  // namespace VELTRANO
