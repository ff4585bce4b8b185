#include "SystemService.h"

#include <CoreBridgeUtility.h>
#include <Identifier.h>
#include <RecorderDependency.h>

namespace VELTRANO {

namespace {

constexpr int32_t kMainPanel = 0;

// The engine widgets the player and metronome steps read and set.
constexpr int32_t kPlayWidget = 12;
constexpr int32_t kMetronomeRunWidget = 64;
constexpr int32_t kSourceWidget = 69;
constexpr int32_t kPlayerSource = 0;
constexpr int32_t kMetronomeSource = 1;

enum class ValueKind { unknownWidget, hasNoValue, flag, fraction, integer, text };
enum class AppendixKind { unknownWidget, hasNoAppendix, unimplemented, range, options };
enum class ActionKind {
    unknownWidget,
    hasNoAction,
    press,
    /** No value presses, a boolean sets. */
    pressOrFlag,
    fraction,
    integer,
    text,
    /** An integer, then the widget's new value is broadcast. */
    publishedInteger,
    recording,
    /** The entity id names the tool that came to the front. */
    sourceSelection,
};
enum class Step { none, player, metronome };

/** What a page may do with one main-panel widget. */
struct WidgetRule {
    ValueKind value = ValueKind::unknownWidget;
    AppendixKind appendix = AppendixKind::unknownWidget;
    ActionKind action = ActionKind::unknownWidget;
    Step step = Step::none;
};

WidgetRule ruleOf(int32_t widget_id) {
    using V = ValueKind;
    using A = AppendixKind;
    using D = ActionKind;
    switch (widget_id) {
        case 1:   // main-panel widget 1
        case 45:  // recording test
        case 46:  // playback test
        case 47:  // MIDI control
        case 54:  // alarm sounds
        case 70:  // audio interpolation
        case 72:  // start the environment checker
            return {V::flag, A::hasNoAppendix, D::press, Step::none};
        case 3:   // mute
        case 73:  // close the environment checker's result
            return {V::flag, A::hasNoAppendix, D::pressOrFlag, Step::none};
        case 6:   // microphone volume
        case 20:  // master output volume
        case 55:  // alarm volume
        case 67:  // microphone reverb amount
            return {V::fraction, A::range, D::fraction, Step::none};
        case 7:  // level meters
        case 8:
            return {V::fraction, A::range, D::hasNoAction, Step::none};
        case 9:  // backing-track volume
            return {V::fraction, A::range, D::fraction, Step::player};
        case 10:  // backing-track file
            return {V::text, A::hasNoAppendix, D::text, Step::none};
        case 11:  // stop backing track
            return {V::hasNoValue, A::hasNoAppendix, D::press, Step::player};
        case 12:  // play backing track
        case 13:  // repeat backing track
            return {V::flag, A::hasNoAppendix, D::press, Step::player};
        case 14:  // backing-track position
            return {V::integer, A::unimplemented, D::integer, Step::player};
        case 16:
        case 17:
            return {V::integer, A::unimplemented, D::hasNoAction, Step::none};
        case 21:  // text entry
            return {V::unknownWidget, A::unknownWidget, D::text, Step::none};
        case 25:  // enter
        case 27:  // leave
            return {V::unknownWidget, A::unknownWidget, D::press, Step::none};
        case 30:
            return {V::flag, A::unknownWidget, D::unknownWidget, Step::none};
        case 39:
            return {V::integer, A::hasNoAppendix, D::hasNoAction, Step::none};
        case 42:  // a list, read as its text
            return {V::text, A::hasNoAppendix, D::unknownWidget, Step::none};
        case 43:  // chat input
            return {V::unknownWidget, A::hasNoAppendix, D::text, Step::none};
        case 48:  // main-panel lists
        case 49:
            return {V::integer, A::options, D::publishedInteger, Step::none};
        case 50:  // sound quality and audio formats
        case 51:
        case 52:
        case 53:
            return {V::integer, A::hasNoAppendix, D::integer, Step::none};
        case 58:  // service user id
            return {V::text, A::unknownWidget, D::unknownWidget, Step::none};
        case 59:  // session recording
            return {V::flag, A::hasNoAppendix, D::recording, Step::none};
        case 60:  // recording file
            return {V::text, A::unknownWidget, D::text, Step::none};
        case 61:  // recording-file open mode
            return {V::integer, A::unimplemented, D::integer, Step::none};
        case 62:
            return {V::integer, A::unimplemented, D::unknownWidget, Step::none};
        case 63:  // metronome tempo
        case 74:  // metronome tone
            return {V::integer, A::range, D::integer, Step::metronome};
        case 64:  // metronome start and stop
            return {V::flag, A::hasNoAppendix, D::press, Step::metronome};
        case 65:  // metronome volume
            return {V::fraction, A::range, D::fraction, Step::metronome};
        case 69:  // backing track or metronome
            return {V::unknownWidget, A::unknownWidget, D::sourceSelection, Step::none};
        default:
            return {};
    }
}

/** The low 32 bits of a page's integer, as the engine's widgets are 32-bit. */
int32_t low32(int64_t number) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number)));
}

}  // namespace

std::string SystemService::id() const {
    return Identifier::Service::system;
}

ServiceValueResult SystemService::value(int32_t widget_id, const std::string& entity_id) {
    switch (ruleOf(widget_id).value) {
        case ValueKind::hasNoValue:
            return {std::nullopt, ServiceError::hasNoValue};
        case ValueKind::flag:
            return {ServiceValue{getWidgetFlag(widget_id, kMainPanel, entity_id)}, ServiceError::none};
        case ValueKind::fraction:
            return {ServiceValue{static_cast<double>(getWidgetNumber(widget_id, kMainPanel, entity_id)) /
                                 static_cast<double>(CoreBridgeUtility::getDivisor(widget_id, kMainPanel))},
                    ServiceError::none};
        case ValueKind::integer:
            return {ServiceValue{int64_t{getWidgetNumber(widget_id, kMainPanel, entity_id)}},
                    ServiceError::none};
        case ValueKind::text:
            return {ServiceValue{getWidgetString(widget_id, kMainPanel, entity_id)}, ServiceError::none};
        case ValueKind::unknownWidget:
            break;
    }
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceAppendixResult SystemService::appendix(int32_t widget_id, const std::string& entity_id) {
    switch (ruleOf(widget_id).appendix) {
        case AppendixKind::hasNoAppendix:
            return {std::nullopt, ServiceError::hasNoAppendix};
        case AppendixKind::unimplemented:
            return {std::nullopt, ServiceError::unimplemented};
        case AppendixKind::range: {
            const auto context = qlContextDataSource();
            return {CoreBridgeUtility::getAppendixRange(context ? context->qlApp() : nullptr, widget_id,
                                                        kMainPanel),
                    ServiceError::none};
        }
        case AppendixKind::options: {
            ServiceAppendixResult result{ServiceValueAppendix{}, ServiceError::none};
            result.appendix->options =
                ServiceValueOptions{getWidgetStringList(widget_id, kMainPanel, entity_id)};
            return result;
        }
        case AppendixKind::unknownWidget:
            break;
    }
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceError SystemService::act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) {
    const WidgetRule rule = ruleOf(widget_id);
    if (rule.step == Step::player) {
        selectPlayer(entity_id);
    } else if (rule.step == Step::metronome) {
        selectMetronome(entity_id);
    }
    const auto* number = std::get_if<int64_t>(&value);
    switch (rule.action) {
        case ActionKind::hasNoAction:
            return ServiceError::hasNoAction;
        case ActionKind::press:
            actSystemWidget(widget_id, kMainPanel, entity_id);
            return ServiceError::none;
        case ActionKind::pressOrFlag:
            if (std::holds_alternative<std::monostate>(value)) {
                actSystemWidget(widget_id, kMainPanel, entity_id);
            } else if (const auto* flag = std::get_if<bool>(&value)) {
                actSystemWidget(widget_id, kMainPanel, entity_id, *flag);
            } else {
                return ServiceError::valueTypeMismatch;
            }
            return ServiceError::none;
        case ActionKind::fraction: {
            const auto* fraction = std::get_if<double>(&value);
            const std::optional<int32_t> step =
                fraction != nullptr ? CoreBridgeUtility::getStep(*fraction, widget_id, kMainPanel)
                                    : std::nullopt;
            if (!step) {
                return ServiceError::valueTypeMismatch;
            }
            actSystemWidget(widget_id, kMainPanel, entity_id, *step);
            return ServiceError::none;
        }
        case ActionKind::integer:
        case ActionKind::publishedInteger:
            if (number == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            actSystemWidget(widget_id, kMainPanel, entity_id, low32(*number));
            if (rule.action == ActionKind::publishedInteger) {
                publish(widget_id, entity_id);
            }
            return ServiceError::none;
        case ActionKind::text: {
            const auto* text = std::get_if<std::string>(&value);
            if (text == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            actSystemWidget(widget_id, kMainPanel, entity_id, *text);
            return ServiceError::none;
        }
        case ActionKind::recording:
            return toggleRecording();
        case ActionKind::sourceSelection:
            if (entity_id == Identifier::WebTool::audioPlayer) {
                selectPlayer(entity_id);
                return ServiceError::none;
            }
            if (entity_id == Identifier::WebTool::metronome) {
                selectMetronome(entity_id);
                return ServiceError::none;
            }
            return ServiceError::unknownWidgetId;
        case ActionKind::unknownWidget:
            break;
    }
    return ServiceError::unknownWidgetId;
}

std::optional<uint32_t> SystemService::viewState(int32_t widget_id, const std::string& entity_id) {
    return static_cast<uint32_t>(getWidgetViewState(widget_id, kMainPanel, entity_id));
}

void SystemService::selectPlayer(const std::string& entity_id) const {
    if (getWidgetFlag(kMetronomeRunWidget, kMainPanel, entity_id)) {
        actSystemWidget(kMetronomeRunWidget, kMainPanel, entity_id);
    }
    actSystemWidget(kSourceWidget, kMainPanel, entity_id, kPlayerSource);
}

void SystemService::selectMetronome(const std::string& entity_id) const {
    if (getWidgetFlag(kPlayWidget, kMainPanel, entity_id)) {
        actSystemWidget(kPlayWidget, kMainPanel, entity_id);
    }
    actSystemWidget(kSourceWidget, kMainPanel, entity_id, kMetronomeSource);
}

ServiceError SystemService::toggleRecording() const {
    const auto context = std::dynamic_pointer_cast<RecorderContextDataSource>(coreContextDataSource());
    const auto reader = context ? context->recorderDataSource() : nullptr;
    const auto recorder = context ? context->recorderDelegate() : nullptr;
    if (!reader || !recorder) {
        return ServiceError{ServiceError::internal.code, kNoRecorderMessage};
    }
    if (reader->isRecording()) {
        recorder->stopRecording();
    } else {
        recorder->startRecording();
    }
    return ServiceError::none;
}

void SystemService::publish(int32_t widget_id, const std::string& entity_id) {
    ServiceNotification notification;
    notification.serviceId = id();
    notification.widgetId = widget_id;
    notification.entityId = entity_id;
    notification.transactionId = -1;
    notification.value = int64_t{getWidgetNumber(widget_id, kMainPanel, entity_id)};
    notification.error = ServiceError::none;
    broadcast(notification);
}

}  // namespace VELTRANO
