#pragma once

#include <QLWidgetID.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLApp;
class QLWidgetBinder;
class QL2AppModel;

/** A widget's range as the shell reads it. */
struct QL2Range {
    std::int64_t min = 0;
    std::int64_t max = 0;
    bool operator==(const QL2Range&) const = default;
};

/**
 * A handle on one widget of the engine or the core, named by panel id and widget id. It holds the engine
 * weakly: every read fetches the widget's current value through the engine and caches it, and answers the
 * cache once the engine is gone; every action does nothing then. Integers and transaction ids are cut to
 * 32 bits on the way in. Main thread.
 *
 * The typed initialisers give null when the widget id is outside the panel's range or the panel is not
 * one of the kind; the designated one checks nothing.
 */
class QL2WidgetModel final {
public:
    /** The designated initialiser: any address, any entity. */
    static std::shared_ptr<QL2WidgetModel> initWithAppModel(const QL2AppModel* model, std::int32_t widgetID,
                                                            std::int32_t panelID,
                                                            const std::string& entityID);
    /** The same from an engine owner directly (what `QL2AppModelRawAppModel` gives). */
    static std::shared_ptr<QL2WidgetModel> initWithAppOwner(const std::shared_ptr<QLApp>* app,
                                                            std::int32_t widgetID, std::int32_t panelID,
                                                            const std::string& entityID);

    /** Panel 0 (the panel must also be a known panel). */
    static std::shared_ptr<QL2WidgetModel> initWithWidget(const QL2AppModel* model, QL2WidgetType widget,
                                                          QL2PanelType panel);
    /** Panel 1 (the panel must also be a known panel). */
    static std::shared_ptr<QL2WidgetModel> initWithAudioDeviceWidget(const QL2AppModel* model,
                                                                     QL2AudioDeviceWidgetType widget,
                                                                     QL2PanelType panel);
    /** Panels 2 to 13, with the console's entity id. */
    static std::shared_ptr<QL2WidgetModel> initWithMemberConsoleWidget(const QL2AppModel* model,
                                                                       QL2MemberConsoleWidgetType widget,
                                                                       QL2PanelType panel,
                                                                       const std::string& entityID);
    static std::shared_ptr<QL2WidgetModel> initWithSettingsWidget(const QL2AppModel* model,
                                                                  QL2SettingsWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithPreferencesWidget(const QL2AppModel* model,
                                                                     QL2PreferencesWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithAccountWidget(const QL2AppModel* model,
                                                                 QL2AccountWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithProfileWidget(const QL2AppModel* model,
                                                                 QL2ProfileWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithProfileEditorWidget(const QL2AppModel* model,
                                                                       QL2ProfileEditorWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithLobbyWidget(const QL2AppModel* model,
                                                               QL2LobbyWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithRoomEditorWidget(const QL2AppModel* model,
                                                                    QL2RoomEditorWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithCommunityWidget(const QL2AppModel* model,
                                                                   QL2CommunityWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithStudioWidget(const QL2AppModel* model,
                                                                QL2StudioWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithToolboxWidget(const QL2AppModel* model,
                                                                 QL2ToolboxWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithNavigationWidget(const QL2AppModel* model,
                                                                    QL2NavigationWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithLifecycleWidget(const QL2AppModel* model,
                                                                   QL2LifecycleWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithRecorderWidget(const QL2AppModel* model,
                                                                  QL2RecorderWidgetType widget);
    static std::shared_ptr<QL2WidgetModel> initWithNewsWidget(const QL2AppModel* model,
                                                              QL2NewsWidgetType widget);

    QL2WidgetModel(std::weak_ptr<QLApp> app, std::int32_t widgetID, std::int32_t panelID,
                   std::string entityID);

    // Reads: the widget's current value, cached; the cache once the engine is gone.
    std::int64_t integerValue();
    bool boolValue();
    std::string stringValue();
    std::vector<std::string> stringValues();
    std::vector<std::int64_t> integerValues();
    std::int64_t transactionID();
    /** During a change notification: the entity that changed. */
    std::string entityID();
    QL2Range range();
    std::int64_t defaultRangeValue();
    /** View state 0. */
    bool isHidden();
    /** View state 2 only (shown and active). */
    bool isEnabled();
    // The reads with an entity id also keep that id as the cached entity id while the engine lives.
    std::int64_t integerValueWithEntityId(const std::string& entity);
    bool boolValueWithEntityId(const std::string& entity);
    std::string stringValueWithEntityId(const std::string& entity);
    std::vector<std::string> stringValuesWithEntityId(const std::string& entity);
    std::vector<std::int64_t> integerValuesWithEntityId(const std::string& entity);
    std::int32_t widgetID() const { return m_widget_id; }
    std::int32_t panelID() const { return m_panel_id; }

    // Actions: nothing once the engine is gone.
    QL2WidgetModel& emit();
    QL2WidgetModel& emitWithEntityId(const std::string& entity);
    QL2WidgetModel& emitWithInteger(std::int64_t value);
    QL2WidgetModel& emitWithIntegerTransactionID(std::int64_t value, std::int64_t transactionID);
    QL2WidgetModel& emitWithIntegerEntityId(std::int64_t value, const std::string& entity);
    /** The integer action with 1 or 0, not the widget's flag action. */
    QL2WidgetModel& emitWithBool(bool flag);
    QL2WidgetModel& emitWithBoolTransactionID(bool flag, std::int64_t transactionID);
    QL2WidgetModel& emitWithBoolEntityId(bool flag, const std::string& entity);
    QL2WidgetModel& emitWithString(const std::string& text);
    QL2WidgetModel& emitWithStringEntityId(const std::string& text, const std::string& entity);
    QL2WidgetModel& emitForcibly();
    QL2WidgetModel& emitForciblyWithInteger(std::int64_t value);
    QL2WidgetModel& emitForciblyWithIntegerTransactionID(std::int64_t value, std::int64_t transactionID);
    QL2WidgetModel& emitForciblyWithBool(bool flag);
    QL2WidgetModel& emitForciblyWithBoolTransactionID(bool flag, std::int64_t transactionID);
    QL2WidgetModel& emitForciblyWithString(const std::string& text);

private:
    template <typename Value, typename Read>
    Value cached(Value& cache, const std::string& entity, Read read);
    template <typename Value, typename Read>
    Value cachedWithEntity(Value& cache, const std::string& entity, Read read);
    template <typename Operation>
    void act(const std::string& entity, Operation operation);

    std::weak_ptr<QLApp> m_app;
    bool m_hidden = true;
    bool m_enabled = false;
    std::int32_t m_widget_id;
    std::int32_t m_panel_id;
    std::int64_t m_integer_value = 0;
    std::string m_string_value;
    std::vector<std::string> m_string_values;
    std::vector<std::int64_t> m_integer_values;
    std::int64_t m_transaction_id = 0;
    std::string m_entity_id;
    std::int64_t m_default_range_value = 0;
    QL2Range m_range;
};
