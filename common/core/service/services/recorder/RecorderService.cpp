#include "RecorderService.h"

#include <Identifier.h>
#include <RecorderDependency.h>

namespace VELTRANO {

namespace {

enum Widget : int32_t { take = 1, resetTake = 2, fileName = 3, revealLastFile = 4, playLastFile = 5 };

bool isKnown(int32_t widget_id) {
    return widget_id >= take && widget_id <= playLastFile;
}

}  // namespace

std::string RecorderService::id() const {
    return Identifier::Service::recorder;
}

std::shared_ptr<RecorderDataSource> RecorderService::recorderDataSource() const {
    const auto context = std::dynamic_pointer_cast<RecorderContextDataSource>(coreContextDataSource());
    return context ? context->recorderDataSource() : nullptr;
}

std::shared_ptr<RecorderDelegate> RecorderService::recorderDelegate() const {
    const auto context = std::dynamic_pointer_cast<RecorderContextDataSource>(coreContextDataSource());
    return context ? context->recorderDelegate() : nullptr;
}

ServiceValueResult RecorderService::value(int32_t widget_id, const std::string&) {
    const auto recorder = recorderDataSource();
    if (!recorder) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoDataSourceMessage}};
    }
    switch (widget_id) {
        case take:
            return {ServiceValue{recorder->getTake()}, ServiceError::none};
        case fileName:
            return {ServiceValue{recorder->getFileName()}, ServiceError::none};
        case resetTake:
        case revealLastFile:
        case playLastFile:
            return {std::nullopt, ServiceError::hasNoValue};
        default:
            return {std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult RecorderService::appendix(int32_t widget_id, const std::string&) {
    return {std::nullopt, isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError RecorderService::act(int32_t widget_id, const std::string&, const ServiceValue& value) {
    const auto recorder = recorderDelegate();
    if (!recorder) {
        return ServiceError{ServiceError::internal.code, kNoDelegateMessage};
    }
    switch (widget_id) {
        case take:
            return ServiceError::hasNoAction;
        case resetTake:
            recorder->resetTake();
            return ServiceError::none;
        case fileName: {
            const auto* text = std::get_if<std::string>(&value);
            if (text == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            return recorder->setFileName(*text) ? ServiceError::none : ServiceError::actionFailure;
        }
        case revealLastFile:
            recorder->presentLastFile();
            return ServiceError::none;
        case playLastFile:
            recorder->playLastFile();
            return ServiceError::none;
        default:
            return ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
