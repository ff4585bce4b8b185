#include "PreferencesService.h"

#include <Identifier.h>
#include <SettingsManagerContextDataSource.h>

#include <array>
#include <memory>

namespace VELTRANO {

namespace {

/** One preference of the service: its getter and setter. */
struct Switch {
    bool (PreferencesDataSource::*get)() const;
    void (PreferencesDelegate::*set)(bool);
};

constexpr std::array<Switch, 9> kSwitches = {{
    {&PreferencesDataSource::isSuppressedUpdateNotification,
     &PreferencesDelegate::setSuppressedUpdateNotification},
    {&PreferencesDataSource::isEnabledLog, &PreferencesDelegate::setEnabledLog},
    {&PreferencesDataSource::isEnabledAutoReloadOnlineRoomCatalog,
     &PreferencesDelegate::setEnabledAutoReloadOnlineRoomCatalog},
    {&PreferencesDataSource::isEnabledAutoMuteIntoLobby, &PreferencesDelegate::setEnabledAutoMuteIntoLobby},
    {&PreferencesDataSource::isEnabledAutoShowChatMessage,
     &PreferencesDelegate::setEnabledAutoShowChatMessage},
    {&PreferencesDataSource::isEnabledSuppressUntrustedVolume,
     &PreferencesDelegate::setEnabledSuppressUntrustedVolume},
    {&PreferencesDataSource::isEnabledMainOutLimiter, &PreferencesDelegate::setEnabledMainOutLimiter},
    {&PreferencesDataSource::isEnabledInputLimiter, &PreferencesDelegate::setEnabledInputLimiter},
    {&PreferencesDataSource::isEnabledAutoAudioQualitySwitch,
     &PreferencesDelegate::setEnabledAutoAudioQualitySwitch},
}};

constexpr int32_t kAutoAudioQualitySwitchWidget = 9;
constexpr uint32_t kShown = 2;

/** The widget's preference, or null for an id outside 1 to 9. */
const Switch* switchOf(int32_t widget_id) {
    if (widget_id < 1 || widget_id > static_cast<int32_t>(kSwitches.size())) {
        return nullptr;
    }
    return &kSwitches[static_cast<size_t>(widget_id - 1)];
}

std::shared_ptr<Preferences> preferencesOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    const auto context = std::dynamic_pointer_cast<SettingsManagerContextDataSource>(core_context);
    const auto settings = context ? context->settingsManagerDataSource() : nullptr;
    return settings ? settings->getPreferences() : nullptr;
}

}  // namespace

std::string PreferencesService::id() const {
    return Identifier::Service::preferences;
}

ServiceValueResult PreferencesService::value(int32_t widget_id, const std::string& /*entity_id*/) {
    const auto preferences = preferencesOf(coreContextDataSource());
    if (!preferences) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoPreferencesValueMessage}};
    }
    const Switch* preference = switchOf(widget_id);
    if (preference == nullptr) {
        return {std::nullopt, ServiceError::unknownWidgetId};
    }
    const PreferencesDataSource& reader = *preferences;
    // Built in place: GCC 12 takes a moved flag value here for a maybe-uninitialized read.
    ServiceValueResult result;
    result.value.emplace(std::in_place_type<bool>, (reader.*preference->get)());
    result.error = ServiceError::none;
    return result;
}

ServiceAppendixResult PreferencesService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    return {std::nullopt,
            switchOf(widget_id) != nullptr ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError PreferencesService::act(int32_t widget_id, const std::string& entity_id,
                                     const ServiceValue& value) {
    const auto preferences = preferencesOf(coreContextDataSource());
    if (!preferences) {
        return ServiceError{ServiceError::internal.code, kNoPreferencesActionMessage};
    }
    const Switch* preference = switchOf(widget_id);
    if (preference == nullptr) {
        return ServiceError::unknownWidgetId;
    }
    const auto* flag = std::get_if<bool>(&value);
    if (flag == nullptr) {
        return ServiceError::valueTypeMismatch;
    }
    PreferencesDelegate& writer = *preferences;
    (writer.*preference->set)(*flag);
    const PreferencesDataSource& reader = *preferences;
    publish(widget_id, entity_id, (reader.*preference->get)());
    return ServiceError::none;
}

std::optional<uint32_t> PreferencesService::viewState(int32_t widget_id, const std::string& /*entity_id*/) {
    return widget_id == kAutoAudioQualitySwitchWidget ? std::optional<uint32_t>(kShown) : std::nullopt;
}

void PreferencesService::notifyAutoAudioQualitySwitch() {
    const auto preferences = preferencesOf(coreContextDataSource());
    if (preferences) {
        publish(kAutoAudioQualitySwitchWidget, std::string(), preferences->isEnabledAutoAudioQualitySwitch());
    }
}

void PreferencesService::publish(int32_t widget_id, const std::string& entity_id, bool value) {
    ServiceNotification notification;
    notification.serviceId = id();
    notification.widgetId = widget_id;
    notification.entityId = entity_id;
    notification.transactionId = -1;
    notification.value = value;
    notification.state = viewState(widget_id, entity_id);
    notification.error = ServiceError::none;
    broadcast(notification);
}

}  // namespace VELTRANO
