#include "ToolPlayerServices.h"

#include <Identifier.h>

namespace VELTRANO {

ServiceValueResult WidgetlessToolService::value(int32_t, const std::string&) {
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceAppendixResult WidgetlessToolService::appendix(int32_t, const std::string&) {
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceError WidgetlessToolService::act(int32_t, const std::string&, const ServiceValue&) {
    return ServiceError::unknownWidgetId;
}

std::string MetronomeService::id() const {
    return Identifier::Service::metronome;
}

std::string AudioPlayerService::id() const {
    return Identifier::Service::audioPlayer;
}

}  // namespace VELTRANO
