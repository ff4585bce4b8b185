#include "NavigationService.h"

#include <ActivityControllerDelegate.h>
#include <ActivityParameter.h>
#include <Checkpoint.h>
#include <Identifier.h>
#include <LifecycleDataSource.h>
#include <LogCreatorDelegate.h>
#include <NavigatorDataSource.h>
#include <ServiceNotification.h>

#include <variant>
#include <vector>

namespace VELTRANO {

namespace {

using W = NavigationWidgetId;

constexpr int32_t kFirstWidget = 1;
constexpr int32_t kLastWidget = 27;

bool isKnown(int32_t widget_id) {
    return widget_id >= kFirstWidget && widget_id <= kLastWidget;
}

ServiceError internal(const char* message) {
    return ServiceError{ServiceError::internal.code, message};
}

ServiceValueResult valueOf(ServiceValue value) {
    return {std::move(value), ServiceError::none};
}

ServiceValueResult errorOf(const ServiceError& error) {
    return {std::nullopt, error};
}

}  // namespace

std::string NavigationService::id() const {
    return Identifier::Service::navigation;
}

std::shared_ptr<NavigationContextDataSource> NavigationService::context() const {
    return std::dynamic_pointer_cast<NavigationContextDataSource>(coreContextDataSource());
}

ServiceValueResult NavigationService::value(int32_t widget_id, const std::string& entity_id) {
    const auto source = context();
    const auto navigator = source ? source->navigatorDataSource() : nullptr;
    if (!navigator) {
        return errorOf(internal(kNoDataSourceForValue));
    }
    switch (widget_id) {
        case W::autoUpdateCheckState:
            return valueOf(static_cast<int64_t>(navigator->getAutoUpdateCheckState()));
        case W::manualUpdateCheckState:
            return valueOf(static_cast<int64_t>(navigator->getManualUpdateCheckState()));
        case W::webContentUri:
            return valueOf(navigator->getWebContentUri(entity_id));
        case W::manualContentUri:
            return valueOf(navigator->getManualContentUri(entity_id));
        case W::tutorialPresented:
            return valueOf(navigator->isTutorialPresented(entity_id));
        case W::shouldEditProfile:
            return valueOf(navigator->shouldEditProfile());
        case W::shouldAlertAccountDeletion:
            return valueOf(navigator->shouldAlertAccountDeletion());
        case W::currentVersion:
            return valueOf(navigator->getCurrentVersion());
        case W::newVersion:
            return valueOf(navigator->getNewVersion());
        case W::alertExternalLink:
            return valueOf(navigator->shouldAlertExternalLink());
        case W::zoomFactor: {
            // An absent zoom factor is no value, and no error either.
            const auto zoom = navigator->getZoomFactor();
            return zoom ? valueOf(*zoom) : ServiceValueResult{std::nullopt, std::nullopt};
        }
        case W::chatFontSizeOffset:
            return valueOf(navigator->getChatFontSizeOffset());
        case W::disabledGpu:
            return valueOf(navigator->isDisabledGpu());
        case W::faqContentUri:
            return valueOf(navigator->getFaqContentUri(entity_id));
        case W::messageToPages:
            return errorOf(ServiceError::unknownWidgetId);
        default:
            return errorOf(isKnown(widget_id) ? ServiceError::hasNoValue : ServiceError::unknownWidgetId);
    }
}

ServiceAppendixResult NavigationService::appendix(int32_t widget_id, const std::string&) {
    const auto source = context();
    if (!source || !source->navigatorDataSource()) {
        return {std::nullopt, internal(kNoDataSourceForAppendix)};
    }
    const bool has_appendix_row = isKnown(widget_id) && widget_id != W::messageToPages;
    return {std::nullopt, has_appendix_row ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError NavigationService::act(int32_t widget_id, const std::string& entity_id,
                                    const ServiceValue& value) {
    const auto source = context();
    const auto navigator = source ? source->navigatorDelegate() : nullptr;
    if (!navigator) {
        return internal(kNoDelegate);
    }
    const auto* integer = std::get_if<int64_t>(&value);
    const auto* flag = std::get_if<bool>(&value);
    switch (widget_id) {
        case W::presentLogin:
        case W::quit:
        case 6:  // present a tool
        case 7:  // close a tool
        case 8:  // a navigation without a shell action
        case 9:  // present the file importer
            navigator->triggerNavigation(widget_id, entity_id);
            return ServiceError::none;
        case W::updateCheck:
            navigator->checkUpdate(false);
            return ServiceError::none;
        case W::autoUpdateCheckState:
        case W::manualUpdateCheckState:
            if (integer == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            navigator->setUpdateCheckState(static_cast<UpdateCheckState>(static_cast<int32_t>(*integer)),
                                           widget_id == W::autoUpdateCheckState);
            return ServiceError::none;
        case W::openUri:
        case W::localContent:  // a page's local content opens as an address too
            navigator->openUri(entity_id);
            return ServiceError::none;
        case W::tutorialPresented:
            if (flag == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            navigator->setTutorialPresented(entity_id, *flag);
            return ServiceError::none;
        case W::shouldAlertAccountDeletion:
            if (flag == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            navigator->setShouldAlertAccountDeletion(*flag);
            return ServiceError::none;
        case W::alertExternalLink:
            if (flag == nullptr && integer == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            navigator->setShouldAlertExternalLink(flag != nullptr ? *flag : *integer != 0);
            return ServiceError::none;
        case W::zoomFactor:
        case W::chatFontSizeOffset:
            if (integer == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            if (widget_id == W::zoomFactor) {
                navigator->setZoomFactor(*integer);
            } else {
                navigator->setChatFontSizeOffset(*integer);
            }
            return ServiceError::none;
        case W::disabledGpu:
            if (flag == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            navigator->setDisabledGpu(*flag);
            return ServiceError::none;
        case W::messageToPages:
            return messageToPages(entity_id, value);
        case W::checkpoint:
            return checkpoint(entity_id, value);
        case W::signal:
            return signal(value);
        default:
            return isKnown(widget_id) ? ServiceError::hasNoAction : ServiceError::unknownWidgetId;
    }
}

ServiceError NavigationService::messageToPages(const std::string& entity_id, const ServiceValue& value) {
    if (!std::holds_alternative<std::string>(value)) {
        return ServiceError::valueTypeMismatch;
    }
    ServiceNotification notification;
    notification.serviceId = id();
    notification.widgetId = W::messageToPages;
    notification.entityId = entity_id;
    notification.transactionId = -1;
    notification.value = value;
    broadcast(notification);
    return ServiceError::none;
}

ServiceError NavigationService::checkpoint(const std::string& entity_id, const ServiceValue& value) const {
    const auto source = context();
    const auto log_creator = source ? source->logCreatorDelegate() : nullptr;
    if (!log_creator) {
        return internal(kNoLogCreator);
    }
    const auto point = CheckpointUtility::value(entity_id);
    if (!point) {
        return ServiceError::actionFailure;
    }
    CheckpointOption option;
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
        if (!texts->empty()) {
            option.target = (*texts)[0];
        }
        if (texts->size() >= 2) {
            option.source = (*texts)[1];
        }
    } else if (!std::holds_alternative<std::monostate>(value)) {
        return ServiceError::valueTypeMismatch;
    }
    log_creator->sendCheckpoint(*point, option);
    return ServiceError::none;
}

ServiceError NavigationService::signal(const ServiceValue& value) const {
    const auto source = context();
    const auto controller = source ? source->activityControllerDelegate() : nullptr;
    if (!controller) {
        return internal(kNoActivityController);
    }
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) {
        return ServiceError::valueTypeMismatch;
    }
    const auto type = ActivitySignalTypeUtility::value(*text);
    if (!type) {
        return ServiceError::actionFailure;
    }
    controller->signal(static_cast<int32_t>(*type), false);
    return ServiceError::none;
}

std::optional<uint32_t> NavigationService::viewState(int32_t widget_id, const std::string&) {
    const auto core = coreContextDataSource();
    const auto lifecycle = core ? core->lifecycleDataSource() : nullptr;
    if (!lifecycle) {
        return std::nullopt;
    }
    if (widget_id == W::updateCheck) {
        return lifecycle->getSessionState() != SessionState::none ? 1u : 2u;
    }
    if (!isKnown(widget_id) || widget_id == W::messageToPages || widget_id == W::checkpoint ||
        widget_id == W::signal) {
        return std::nullopt;
    }
    return 2u;
}

}  // namespace VELTRANO
