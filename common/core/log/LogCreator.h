#pragma once

#include "ILogContext.h"
#include "LogContextDependency.h"
#include "LogCreatorDelegate.h"

#include <memory>

namespace VELTRANO {

/** The log creator's way to the account and the log context; either may be gone. */
class LogCreatorDependency {
public:
    virtual ~LogCreatorDependency() = default;
    virtual std::shared_ptr<LogAccountSource> accountDataSource() const = 0;
    virtual std::shared_ptr<LogContextDelegate> logContextDelegate() const = 0;

protected:
    LogCreatorDependency() = default;
    LogCreatorDependency(const LogCreatorDependency&) = default;
    LogCreatorDependency& operator=(const LogCreatorDependency&) = default;
    LogCreatorDependency(LogCreatorDependency&&) = default;
    LogCreatorDependency& operator=(LogCreatorDependency&&) = default;
};

/**
 * One usage event per counted user operation, with its fixed name, category and fields, labelled with
 * the account system and handed to the log context (which adds the common fields and queues it).
 * Any thread.
 */
class LogCreator final : public LogCreatorDelegate, public std::enable_shared_from_this<LogCreator> {
public:
    explicit LogCreator(const std::shared_ptr<LogCreatorDependency>& dependency);

    void sendSignUp() override;
    void sendFavoringUser(bool on) override;
    void sendBlockingUser(bool on) override;
    void sendCreatingRoom(const std::string& room_id, const RoomParameter& parameter,
                          const RoomAccessSettings& access, bool confirmed) override;
    void sendNominatingRoom(std::int32_t flow) override;
    void sendSelectedRoomTags(const std::string& room_id, const std::string& room_name,
                              const std::vector<std::string>& preset_tags,
                              const std::vector<std::string>& custom_tags) override;
    void sendInvitingRoomConnection(const std::string& room_id, const std::string& room_name) override;
    void sendReactingRoomConnection(const std::string& room_id, const std::string& room_name,
                                    bool accepted) override;
    void sendStartingRecording(std::int32_t take, const std::string& room_id,
                               const std::string& room_name) override;
    void sendStoppingRecording(std::int32_t take, const std::string& room_id,
                               const std::string& room_name) override;
    void sendSelectingSong(const std::string& song_name) override;
    void sendDeletingProfile() override;
    void sendCopyingRoomLink(const std::string& room_id, const std::string& target) override;
    void sendChatPost() override;
    void sendQuittingApp() override;
    void sendCheckpoint(Checkpoint checkpoint, const CheckpointOption& option) override;

private:
    void send(evtlog::EVENT_LOG event) const;

    std::weak_ptr<LogCreatorDependency> m_dependency;
};

}  // namespace VELTRANO
