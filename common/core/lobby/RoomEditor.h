#pragma once

#include "IRoomEditor.h"
#include "RoomCatalog.h"
#include "RoomEditorDependency.h"
#include "RoomParameter.h"

#include <WidgetBroadcastProvider.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QLApp;
class ServiceError;

namespace VELTRANO {

class RoomEditorAccessDelegate;
class VTRoomDelegate;
struct RoomEventObject;

/**
 * The rooms the signed-in user owns: the own-room catalog from the web service, the room form's
 * validation results, and create, change and remove through the room client. Every change reaches the
 * pages as a widget of panel 21; failures as "RoomEditor" notifications for widgets 11 (create, change)
 * and 12 (remove). Driven on the main thread; the download completes on the web client's worker thread,
 * which replaces the catalog under its lock and sets the atomic status. Make it with `std::make_shared`.
 */
class RoomEditor final : public std::enable_shared_from_this<RoomEditor>,
                         public IRoomEditor,
                         public RoomEditorDataSource,
                         public RoomEditorDelegate,
                         public WidgetBroadcastProvider {
public:
    enum Widget : std::int64_t {
        catalogStatusWidget = 1,
        catalogWidget = 2,
        draftWidget = 3,
        catalogShownWidget = 4,
        nameWidget = 5,
        descriptionWidget = 6,
        passwordWidget = 7,
        originalTagWidget = 8,
        durationWidget = 9,
        canCommitWidget = 10,
        commitWidget = 11,
        removeWidget = 12,
    };
    /** Main-panel messages: a refused creation, the own-room limit reached, a refused change. */
    static constexpr int kCreateFailedMessage = 48;
    static constexpr int kOwnRoomLimitMessage = 49;
    static constexpr int kEditRejectedMessage = 50;
    static constexpr std::int64_t kDefaultCapacity = 6;
    static constexpr std::int64_t kDefaultDurationSeconds = 21600;

    RoomEditor(const std::shared_ptr<RoomEditorDependency>& dependency,
               const std::shared_ptr<RoomEditorAccessDelegate>& access,
               const std::shared_ptr<VTRoomDelegate>& room, const std::shared_ptr<WidgetManager>& widgets,
               QLApp* engine);
    ~RoomEditor() override = default;
    RoomEditor(const RoomEditor&) = delete;
    RoomEditor& operator=(const RoomEditor&) = delete;
    RoomEditor(RoomEditor&&) = delete;
    RoomEditor& operator=(RoomEditor&&) = delete;

    /** Subscribes to the room events of the main bus. */
    void initialize() override;
    void finalize() override;

    std::string getCatalogJsonString() const override;
    std::string getDraftJsonString() const override;
    std::int32_t getCatalogStatus() const override { return m_catalog_status.load(); }
    bool hasRoom(const std::string& room_id) const override;
    std::unique_ptr<RoomProperty> getProperty(const std::string& room_id) const override;
    std::string getLink(const std::string& room_id) const override;
    std::int32_t getNameValidation() const override { return m_name_result; }
    std::int32_t getDescriptionValidation() const override { return m_description_result; }
    std::int32_t getPasswordValidation() const override { return m_password_result; }
    std::int32_t getOriginalTagValidation() const override { return m_original_tag_result; }
    std::int32_t getDurationValidation() const override { return m_duration_result; }
    bool canCommit() const override;

    void clearContext() override;
    void validateName(const std::string& text) override;
    void validateDescription(const std::string& text) override;
    void validatePassword(const std::string& text) override;
    void validateOriginalTag(const std::string& text) override;
    void validateDuration(std::int64_t seconds) override;
    bool commit(const std::string& json, const std::string& room_id) override;
    bool commit(const RoomParameter& parameter, const std::string& room_id) override;
    bool remove(const std::string& room_id) override;
    void reloadCatalog() override;

    /** Replaces the catalog with the cloud room list in `body`; false (catalog kept) when it is not JSON. */
    bool decodeCatalog(const std::string& body);
    /** A room event as the main bus delivers it. */
    void handleRoomEvent(const RoomEventObject& event);

private:
    bool create(const RoomParameter& parameter);
    bool edit(const RoomParameter& parameter, const std::string& room_id);
    void setCatalogStatus(std::int32_t status);
    void setCommitStatus(std::int32_t status);
    void setResult(std::int32_t& result, std::int32_t value, Widget widget);
    void clearDrafts() const;
    static void postFailure(Widget widget, const std::string& entity_id, const ServiceError& error);

    std::weak_ptr<RoomEditorDependency> m_dependency;
    std::weak_ptr<RoomEditorAccessDelegate> m_access;
    std::weak_ptr<VTRoomDelegate> m_room;
    QLApp* m_engine;

    std::atomic<std::int32_t> m_catalog_status{0};
    std::atomic<std::int32_t> m_commit_status{0};
    std::optional<RoomParameter> m_pending;
    std::int32_t m_name_result = 0;
    std::int32_t m_description_result = 0;
    std::int32_t m_password_result = 0;
    std::int32_t m_original_tag_result = 0;
    std::int32_t m_duration_result = 0;

    mutable std::mutex m_catalog_mutex;
    std::unique_ptr<RoomCatalog> m_catalog;
};

}  // namespace VELTRANO
