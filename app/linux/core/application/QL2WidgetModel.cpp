/*
 * Gives the shell a handle on one widget address and turns its reads and emits into calls on the
 * engine's binder for that address. Each call locks a weak reference to the engine, so a handle
 * may outlive it: reads then return the last value stored, and emits do nothing. Reads funnel
 * through cached and emits through act, which hold the engine only for the length of the call. The
 * typed initialisers check the ids first and give null for an invalid pair, whereas
 * initWithAppOwner and initWithAppModel take any ids.
 */
#include "QL2WidgetModel.h"

#include "QL2AppModel.h"

#include <QLApp.h>
#include <QLViewState.h>
#include <QLWidgetBinder.h>

#include <utility>

namespace {

using Handle = std::shared_ptr<QL2WidgetModel>;

// Keeps the low 32 bits, because the binder is called with 32-bit numbers: 4294967297 (2 to the
// 32nd plus 1) becomes 1. Values that fit pass unchanged.
std::int32_t cut(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

int fromFlag(bool flag) {
    return flag ? 1 : 0;
}

std::vector<std::int64_t> widened(const std::vector<std::int32_t>& values) {
    return {values.begin(), values.end()};
}

// Callers evaluate the type check and pass its result. Only a failed check gives null; a null
// model still yields a handle, one that has no engine behind it.
Handle checked(const QL2AppModel* model, bool passes, std::int32_t widget, std::int32_t panel,
               const std::string& entity = std::string()) {
    return passes ? QL2WidgetModel::initWithAppModel(model, widget, panel, entity) : nullptr;
}

}  // namespace

QL2WidgetModel::QL2WidgetModel(std::weak_ptr<QLApp> app, std::int32_t widgetID, std::int32_t panelID,
                               std::string entityID)
    : m_app(std::move(app)), m_widget_id(widgetID), m_panel_id(panelID), m_entity_id(std::move(entityID)) {}

Handle QL2WidgetModel::initWithAppOwner(const std::shared_ptr<QLApp>* app, std::int32_t widgetID,
                                        std::int32_t panelID, const std::string& entityID) {
    // Stays empty for a null owner, and is equally empty when the owner has already released its
    // engine. Such a handle can be used like any other and behaves as if the engine had ended.
    std::weak_ptr<QLApp> weak;
    if (app != nullptr) {
        weak = *app;
    }
    return std::make_shared<QL2WidgetModel>(std::move(weak), widgetID, panelID, entityID);
}

Handle QL2WidgetModel::initWithAppModel(const QL2AppModel* model, std::int32_t widgetID, std::int32_t panelID,
                                        const std::string& entityID) {
    return initWithAppOwner(QL2AppModelRawAppModel(model), widgetID, panelID, entityID);
}

Handle QL2WidgetModel::initWithWidget(const QL2AppModel* model, QL2WidgetType widget, QL2PanelType panel) {
    // The panel is tested first, and the widget check runs only for a valid panel.
    return checked(model, QL2PanelTypeIsValid(panel) && QL2WidgetTypeIsValid(widget, panel), widget, panel);
}

Handle QL2WidgetModel::initWithAudioDeviceWidget(const QL2AppModel* model, QL2AudioDeviceWidgetType widget,
                                                 QL2PanelType panel) {
    return checked(model, QL2PanelTypeIsValid(panel) && QL2AudioDeviceWidgetTypeIsValid(widget, panel),
                   widget, panel);
}

Handle QL2WidgetModel::initWithMemberConsoleWidget(const QL2AppModel* model,
                                                   QL2MemberConsoleWidgetType widget, QL2PanelType panel,
                                                   const std::string& entityID) {
    // The widget check alone decides here, with the panel as its second argument. The entity is
    // stored in the handle but not checked.
    return checked(model, QL2MemberConsoleWidgetTypeIsValid(widget, panel), widget, panel, entityID);
}

// The kinds that own one fixed panel: the typed check with that panel.
#define QL2_FIXED_PANEL_INITIALISER(kind, panel)                                              \
    Handle QL2WidgetModel::initWith##kind(const QL2AppModel* model, QL2##kind##Type widget) { \
        return checked(model, QL2##kind##TypeIsValid(widget, panel), widget, panel);          \
    }
// Each line defines one initialiser; the first becomes initWithSettingsWidget, which tests
// QL2SettingsWidgetTypeIsValid(widget, QL2PanelTypeSettings) and builds the handle with that same
// panel. The caller therefore cannot pair a widget of these kinds with a foreign panel.
QL2_FIXED_PANEL_INITIALISER(SettingsWidget, QL2PanelTypeSettings)
QL2_FIXED_PANEL_INITIALISER(PreferencesWidget, QL2PanelTypePreferences)
QL2_FIXED_PANEL_INITIALISER(AccountWidget, QL2PanelTypeAccount)
QL2_FIXED_PANEL_INITIALISER(ProfileWidget, QL2PanelTypeProfile)
QL2_FIXED_PANEL_INITIALISER(ProfileEditorWidget, QL2PanelTypeProfileEditor)
QL2_FIXED_PANEL_INITIALISER(LobbyWidget, QL2PanelTypeLobby)
QL2_FIXED_PANEL_INITIALISER(RoomEditorWidget, QL2PanelTypeRoomEditor)
QL2_FIXED_PANEL_INITIALISER(CommunityWidget, QL2PanelTypeCommunity)
QL2_FIXED_PANEL_INITIALISER(StudioWidget, QL2PanelTypeStudio)
QL2_FIXED_PANEL_INITIALISER(ToolboxWidget, QL2PanelTypeToolbox)
QL2_FIXED_PANEL_INITIALISER(NavigationWidget, QL2PanelTypeNavigation)
QL2_FIXED_PANEL_INITIALISER(LifecycleWidget, QL2PanelTypeLifecycle)
QL2_FIXED_PANEL_INITIALISER(RecorderWidget, QL2PanelTypeRecorder)
QL2_FIXED_PANEL_INITIALISER(NewsWidget, QL2PanelTypeNews)
#undef QL2_FIXED_PANEL_INITIALISER

template <typename Value, typename Read>
Value QL2WidgetModel::cached(Value& cache, const std::string& entity, Read read) {
    // The locked pointer keeps the engine alive until the read is done, and must not be stored,
    // since the model aborts in finalize if another owner remains. When the lock fails the cache
    // is returned untouched: a value of 5 read earlier is still 5 after the engine has ended. The
    // entity only goes to Target; m_entity_id is not used to address the widget.
    if (const std::shared_ptr<QLApp> app = m_app.lock()) {
        cache = read(*app->Target(m_widget_id, m_panel_id, entity));
    }
    return cache;
}

// Remembers the entity as well as the value, but inside the read, so a handle whose engine has
// gone keeps its old entity along with its old value. The caches are shared with the plain
// readers: after integerValueWithEntityId, an integerValue call without an engine returns that
// entity's number.
template <typename Value, typename Read>
Value QL2WidgetModel::cachedWithEntity(Value& cache, const std::string& entity, Read read) {
    return cached(cache, entity, [this, &entity, &read](QLWidgetBinder& widget) {
        m_entity_id = entity;
        return read(widget);
    });
}

std::int64_t QL2WidgetModel::integerValue() {
    return cached(m_integer_value, {}, [](QLWidgetBinder& widget) -> std::int64_t { return widget.Value(); });
}

bool QL2WidgetModel::boolValue() {
    // Has no cache of its own: it refreshes the integer one, and any non-zero number, negative
    // ones included, is true.
    return integerValue() != 0;
}

std::string QL2WidgetModel::stringValue() {
    return cached(m_string_value, {}, [](QLWidgetBinder& widget) { return widget.String(); });
}

std::vector<std::string> QL2WidgetModel::stringValues() {
    return cached(m_string_values, {}, [](QLWidgetBinder& widget) { return widget.List(); });
}

std::vector<std::int64_t> QL2WidgetModel::integerValues() {
    // The binder's 32-bit list is widened before it is cached, so the cache has the type that
    // callers receive.
    return cached(m_integer_values, {}, [](QLWidgetBinder& widget) { return widened(widget.IntList()); });
}

std::int64_t QL2WidgetModel::transactionID() {
    return cached(m_transaction_id, {},
                  [](QLWidgetBinder& widget) -> std::int64_t { return widget.TransactionId(); });
}

std::string QL2WidgetModel::entityID() {
    // The engine's answer replaces the stored entity, including one given at construction. Without
    // an engine, the last stored entity is returned.
    return cached(m_entity_id, {}, [](QLWidgetBinder& widget) { return widget.EntityId(); });
}

QL2Range QL2WidgetModel::range() {
    return cached(m_range, {}, [](QLWidgetBinder& widget) {
        // Start at 0 so that the range is defined even if the binder leaves them alone.
        int min = 0;
        int max = 0;
        widget.GetRange(min, max);
        return QL2Range{min, max};
    });
}

std::int64_t QL2WidgetModel::defaultRangeValue() {
    return cached(m_default_range_value, {},
                  [](QLWidgetBinder& widget) -> std::int64_t { return widget.DefaultRangeValue(); });
}

bool QL2WidgetModel::isHidden() {
    // Not the plain opposite of isEnabled: a view state that is neither hide nor show makes both
    // answer false.
    return cached(m_hidden, {},
                  [](QLWidgetBinder& widget) { return widget.ViewState() == QL_VIEW_STATE_HIDE; });
}

bool QL2WidgetModel::isEnabled() {
    return cached(m_enabled, {},
                  [](QLWidgetBinder& widget) { return widget.ViewState() == QL_VIEW_STATE_SHOW; });
}

std::int64_t QL2WidgetModel::integerValueWithEntityId(const std::string& entity) {
    // The entity is used twice, once by Target to obtain the binder and once in the binder call
    // itself. The other entity readers do the same.
    return cachedWithEntity(m_integer_value, entity, [&entity](QLWidgetBinder& widget) -> std::int64_t {
        return widget.ValueWithEntityId(entity);
    });
}

bool QL2WidgetModel::boolValueWithEntityId(const std::string& entity) {
    return integerValueWithEntityId(entity) != 0;
}

std::string QL2WidgetModel::stringValueWithEntityId(const std::string& entity) {
    return cachedWithEntity(m_string_value, entity,
                            [&entity](QLWidgetBinder& widget) { return widget.StringWithEntityId(entity); });
}

std::vector<std::string> QL2WidgetModel::stringValuesWithEntityId(const std::string& entity) {
    return cachedWithEntity(m_string_values, entity,
                            [&entity](QLWidgetBinder& widget) { return widget.ListWithEntityId(entity); });
}

std::vector<std::int64_t> QL2WidgetModel::integerValuesWithEntityId(const std::string& entity) {
    return cachedWithEntity(m_integer_values, entity, [&entity](QLWidgetBinder& widget) {
        return widened(widget.IntListWithEntityId(entity));
    });
}

// The writing counterpart of cached, with the same short-lived lock. Without an engine the
// operation is dropped silently, and the emit methods still return the handle, so a chain of calls
// carries on.
template <typename Operation>
void QL2WidgetModel::act(const std::string& entity, Operation operation) {
    if (const std::shared_ptr<QLApp> app = m_app.lock()) {
        operation(*app->Target(m_widget_id, m_panel_id, entity));
    }
}

QL2WidgetModel& QL2WidgetModel::emit() {
    act({}, [](QLWidgetBinder& widget) { widget.DoIt(); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitWithEntityId(const std::string& entity) {
    // Unlike the entity readers, an emit leaves m_entity_id and all cached values as they were.
    act(entity, [&entity](QLWidgetBinder& widget) { widget.DoItWithEntityId(entity); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitWithInteger(std::int64_t value) {
    // The number is cut to 32 bits on the way, so 4294967297 is sent as 1.
    act({}, [value](QLWidgetBinder& widget) { widget.DoIt(cut(value)); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitWithIntegerTransactionID(std::int64_t value, std::int64_t transactionID) {
    // The transaction id is cut like the value, so ids that differ only above bit 31 reach the
    // binder as the same number.
    act({}, [value, transactionID](QLWidgetBinder& widget) { widget.DoIt(cut(value), cut(transactionID)); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitWithIntegerEntityId(std::int64_t value, const std::string& entity) {
    act(entity, [value, &entity](QLWidgetBinder& widget) { widget.DoItWithEntityId(cut(value), entity); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitWithBool(bool flag) {
    // Flags travel as integers, true as 1 and false as 0, which matches boolValue reading any
    // non-zero number as true.
    return emitWithInteger(fromFlag(flag));
}

QL2WidgetModel& QL2WidgetModel::emitWithBoolTransactionID(bool flag, std::int64_t transactionID) {
    return emitWithIntegerTransactionID(fromFlag(flag), transactionID);
}

QL2WidgetModel& QL2WidgetModel::emitWithBoolEntityId(bool flag, const std::string& entity) {
    return emitWithIntegerEntityId(fromFlag(flag), entity);
}

QL2WidgetModel& QL2WidgetModel::emitWithString(const std::string& text) {
    // Capturing the text by reference is sound because act runs the operation before it returns
    // and never stores it.
    act({}, [&text](QLWidgetBinder& widget) { widget.DoIt(text); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitWithStringEntityId(const std::string& text, const std::string& entity) {
    act(entity, [&text, &entity](QLWidgetBinder& widget) { widget.DoItWithEntityId(text, entity); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitForcibly() {
    // The forced variants take the same path through act as the plain ones and differ only in
    // calling ForceDoIt; a missing engine still makes them do nothing.
    act({}, [](QLWidgetBinder& widget) { widget.ForceDoIt(); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitForciblyWithInteger(std::int64_t value) {
    act({}, [value](QLWidgetBinder& widget) { widget.ForceDoIt(cut(value)); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitForciblyWithIntegerTransactionID(std::int64_t value,
                                                                     std::int64_t transactionID) {
    // Both numbers are cut to 32 bits here too, as in the unforced call.
    act({},
        [value, transactionID](QLWidgetBinder& widget) { widget.ForceDoIt(cut(value), cut(transactionID)); });
    return *this;
}

QL2WidgetModel& QL2WidgetModel::emitForciblyWithBool(bool flag) {
    // Goes through the integer variant, so the binder receives 1 or 0.
    return emitForciblyWithInteger(fromFlag(flag));
}

QL2WidgetModel& QL2WidgetModel::emitForciblyWithBoolTransactionID(bool flag, std::int64_t transactionID) {
    return emitForciblyWithIntegerTransactionID(fromFlag(flag), transactionID);
}

QL2WidgetModel& QL2WidgetModel::emitForciblyWithString(const std::string& text) {
    act({}, [&text](QLWidgetBinder& widget) { widget.ForceDoIt(text); });
    return *this;
}
