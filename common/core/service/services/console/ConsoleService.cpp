/*
 * Serves tool-page requests about member consoles, with the client id as the entity id. Two
 * lookups steer a request: getPanelId() finds the engine panel of the client, and ruleOf() gives a
 * row that says how the widget's value, appendix and action behave. value() and act() need both,
 * appendix() only the row and viewState() only the panel. The panel is looked up anew each time,
 * so it follows a member whose index changes.
 */
#include "ConsoleService.h"

#include <CoreBridgeUtility.h>
#include <Identifier.h>
#include <StudioDataSource.h>

namespace VELTRANO {

namespace {

// The own console (index 0) is engine panel 2; the member consoles and the linked room follow it.
constexpr int64_t kFirstConsolePanel = 2;

// unknownWidget and hasNoValue lead to different errors. The kinds are kept per request because
// one widget may be known to one and unknown to another: 17 takes an action, yet is unknown when
// read.
enum class ValueKind { unknownWidget, hasNoValue, text, integer, fraction, flag };
enum class AppendixKind { unknownWidget, hasNoAppendix, range };
// A press sends no number, an integer passes on the page's own number, and a fraction is first
// converted to an engine step.
enum class ActionKind { unknownWidget, hasNoAction, press, integer, fraction };

/** What the pages may do with one member-console widget. */
struct WidgetRule {
    // Starting out as unknown makes an empty row refuse every request, which the default branch of
    // ruleOf() relies on.
    ValueKind value = ValueKind::unknownWidget;
    AppendixKind appendix = AppendixKind::unknownWidget;
    ActionKind action = ActionKind::unknownWidget;
    /** The engine's upper bound, by which fractions are divided (range widgets); actions take the
     *  widget bridge's step of a fraction. */
    int32_t upper_bound = 0;
    /** The engine's default step, for the range widgets that have one. */
    std::optional<int64_t> default_step;
};

// Each row lists value, appendix, action, upper bound and default step by position, so the order
// of the struct's fields must not change alone. A row whose value is a fraction needs a bound
// above zero, because value() divides by it; the other rows leave it at 0.
WidgetRule ruleOf(int32_t widget_id) {
    constexpr int32_t kMeterTop = 32767;
    constexpr int32_t kVolumeTop = 216;
    constexpr int32_t kPanTop = 254;
    // For pan this is exactly half of 254 and reads as 0.5. For volume the same step gives 127 /
    // 216, about 0.59.
    constexpr int64_t kCentre = 127;
    switch (widget_id) {
        case 1:  // eject
            return {ValueKind::hasNoValue, AppendixKind::unknownWidget, ActionKind::press, 0, {}};
        case 2:  // the member's client id
            return {ValueKind::text, AppendixKind::hasNoAppendix, ActionKind::unknownWidget, 0, {}};
        case 4:  // level meters
        case 5:
            return {ValueKind::fraction, AppendixKind::range, ActionKind::hasNoAction, kMeterTop, {}};
        case 6:  // volume
            return {ValueKind::fraction, AppendixKind::range, ActionKind::fraction, kVolumeTop, kCentre};
        case 7:  // pan
            return {ValueKind::fraction, AppendixKind::range, ActionKind::fraction, kPanTop, kCentre};
        case 11:  // format lists
        case 19:
        case 20:
            return {ValueKind::integer, AppendixKind::hasNoAppendix, ActionKind::integer, 0, {}};
        case 16:
            return {ValueKind::integer, AppendixKind::unknownWidget, ActionKind::unknownWidget, 0, {}};
        case 17:  // receive buffer: set only
            return {ValueKind::unknownWidget, AppendixKind::unknownWidget, ActionKind::integer, 0, {}};
        case 18:  // restart adjustment: press only
            return {ValueKind::unknownWidget, AppendixKind::unknownWidget, ActionKind::press, 0, {}};
        case 21:
        case 23:
            return {ValueKind::integer, AppendixKind::hasNoAppendix, ActionKind::hasNoAction, 0, {}};
        case 24:  // mute, recording
        case 25:
            return {ValueKind::flag, AppendixKind::hasNoAppendix, ActionKind::press, 0, {}};
        default:
            return {};
    }
}

// Reading and acting pass different messages, so the error shows which kind of request named the
// client.
ServiceError unknownClientError(const char* message) {
    ServiceError error = ServiceError::internal;
    error.message = message;
    return error;
}

}  // namespace

std::string ConsoleService::id() const {
    return Identifier::Service::console;
}

int32_t ConsoleService::getPanelId(const std::string& client_id) const {
    const auto core_context = coreContextDataSource();
    const auto studio = core_context ? core_context->studioDataSource() : nullptr;
    if (!studio) {
        // A missing context or studio gives the same result as a client that is not a member, so
        // callers handle one failure value.
        return kNoPanel;
    }
    const std::optional<int64_t> index = studio->getMemberIndex(client_id);
    // A console waits with index -1 until the engine places its member: its panel is not known yet.
    if (!index || *index < 0) {
        return kNoPanel;
    }
    // Index 0 gives panel 2 and index 3 gives panel 5.
    return static_cast<int32_t>(*index + kFirstConsolePanel);
}

ServiceValueResult ConsoleService::value(int32_t widget_id, const std::string& entity_id) {
    const int32_t panel = getPanelId(entity_id);
    // Checked before the rule, so for a client without a panel even an unknown widget id answers
    // with the client error.
    if (panel == kNoPanel) {
        return {std::nullopt, unknownClientError(kUnknownClientValueMessage)};
    }
    const WidgetRule rule = ruleOf(widget_id);
    switch (rule.value) {
        case ValueKind::hasNoValue:
            return {std::nullopt, ServiceError::hasNoValue};
        case ValueKind::text:
            return {ServiceValue{getWidgetString(widget_id, panel, entity_id)}, ServiceError::none};
        case ValueKind::integer:
            return {ServiceValue{int64_t{getWidgetNumber(widget_id, panel, entity_id)}}, ServiceError::none};
        case ValueKind::fraction:
            // Both operands are converted first, since integer division would turn every step
            // below the top into 0. A volume step of 108 reads as 108 / 216 = 0.5.
            return {ServiceValue{static_cast<double>(getWidgetNumber(widget_id, panel, entity_id)) /
                                 static_cast<double>(rule.upper_bound)},
                    ServiceError::none};
        case ValueKind::flag:
            return {ServiceValue{getWidgetFlag(widget_id, panel, entity_id)}, ServiceError::none};
        // Listed instead of a default, so that compilers which check switches over enums can point
        // out a kind added later but not handled. It leaves the switch for the refusal below.
        case ValueKind::unknownWidget:
            break;
    }
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceAppendixResult ConsoleService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    // Needs no panel: the answer depends on the widget alone, so it is the same for every client,
    // even an unknown one.
    const WidgetRule rule = ruleOf(widget_id);
    switch (rule.appendix) {
        case AppendixKind::hasNoAppendix:
            return {std::nullopt, ServiceError::hasNoAppendix};
        case AppendixKind::range: {
            // Built in place: copying an appendix whose default may be empty trips GCC 12's
            // maybe-uninitialized check at -O3.
            ServiceAppendixResult result{ServiceValueAppendix{}, ServiceError::none};
            // The bounds are whole engine steps, although value() answers a fraction of them:
            // volume offers 0 to 216 with 127 as its default.
            result.appendix->range = ServiceValueRange{ServiceValueBound{int64_t{0}},
                                                       ServiceValueBound{int64_t{rule.upper_bound}}};
            // Volume and pan have a default step; the level meters do not, and their defaultValue
            // is left unset.
            if (rule.default_step) {
                result.appendix->defaultValue.emplace(*rule.default_step);
            }
            return result;
        }
        case AppendixKind::unknownWidget:
            break;
    }
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceError ConsoleService::act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) {
    const int32_t panel = getPanelId(entity_id);
    if (panel == kNoPanel) {
        return unknownClientError(kUnknownClientActionMessage);
    }
    const WidgetRule rule = ruleOf(widget_id);
    switch (rule.action) {
        case ActionKind::hasNoAction:
            return ServiceError::hasNoAction;
        // The value is ignored, so for mute and recording the flag a page sends does not choose
        // the new state; the request is just a press.
        case ActionKind::press:
            actSystemWidget(widget_id, panel, entity_id);
            return ServiceError::none;
        case ActionKind::integer: {
            const auto* number = std::get_if<int64_t>(&value);
            if (number == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            actSystemWidget(widget_id, panel, entity_id, static_cast<int32_t>(*number));
            return ServiceError::none;
        }
        case ActionKind::fraction: {
            // Only a double is accepted, so an integer 1 is a mismatch even though 1.0 may be
            // converted. The step comes from getStep() for this widget and panel, not from the
            // rule's upper bound.
            const auto* fraction = std::get_if<double>(&value);
            const std::optional<int32_t> step =
                fraction != nullptr ? CoreBridgeUtility::getStep(*fraction, widget_id, panel) : std::nullopt;
            // One test covers two cases: the value was no fraction, or getStep() found no step for
            // it.
            if (!step) {
                return ServiceError::valueTypeMismatch;
            }
            actSystemWidget(widget_id, panel, entity_id, *step);
            return ServiceError::none;
        }
        case ActionKind::unknownWidget:
            break;
    }
    return ServiceError::unknownWidgetId;
}

std::optional<uint32_t> ConsoleService::viewState(int32_t widget_id, const std::string& entity_id) {
    const int32_t panel = getPanelId(entity_id);
    if (panel == kNoPanel) {
        // An empty optional is all the caller gets here, whereas value() and act() explain the
        // same situation with an error message.
        return std::nullopt;
    }
    // The widget id is not checked against ruleOf(), so ids that value() refuses are still passed
    // to the engine lookup.
    return static_cast<uint32_t>(getWidgetViewState(widget_id, panel, entity_id));
}

}  // namespace VELTRANO
