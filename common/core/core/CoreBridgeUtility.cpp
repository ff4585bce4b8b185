/*
 * Maps a widget id and panel id to the kind of value the widget carries, and reads that value from
 * the engine in the tool services' form. The has... predicates and getDivisor are fixed tables;
 * getWidgetValue and getAppendix look the widget up and let the tables choose how to read it.
 * getStep goes the other way, from a page's fraction back to an engine step, with the same
 * divisor. A widget added to the engine has to be entered in the tables before it can be reported.
 */
#include "CoreBridgeUtility.h"

#include <QLApp.h>
#include <QLWgtUndef.h>
#include <QLWidgetBinder.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace VELTRANO {

namespace {

constexpr int32_t kMainPanel = 0;
constexpr int32_t kDriverPanel = 1;
constexpr int32_t kFirstConsole = 2;
constexpr int32_t kLastConsole = 13;
constexpr int32_t kEnvironmentPanel = 14;

bool isConsole(int32_t panel_id) {
    return panel_id >= kFirstConsole && panel_id <= kLastConsole;
}

bool among(int32_t widget_id, std::initializer_list<int32_t> ids) {
    return std::find(ids.begin(), ids.end(), widget_id) != ids.end();
}

bool within(int32_t widget_id, int32_t first, int32_t last) {
    return widget_id >= first && widget_id <= last;
}

// Folds three cases into null: no engine, a null answer and the engine's undefined widget. Callers
// therefore need a single test before they use the pointer.
QLWidgetBinder* widgetOf(QLApp* engine, int32_t widget_id, int32_t panel_id, const std::string& entity_id) {
    if (engine == nullptr) {
        return nullptr;
    }
    QLWidgetBinder* widget = engine->Target(widget_id, panel_id, entity_id);
    // The engine answers an address that names no widget with its one undefined widget.
    return widget == QLAppWidgetUndefined() ? nullptr : widget;
}

}  // namespace

bool CoreBridgeUtility::hasValue(int32_t w, int32_t p) {
    if (p == kMainPanel) {
        return among(w, {4,  5,  6,  7,  8,  9,  14, 16, 17, 18, 19, 20, 37, 38,
                         39, 48, 49, 50, 51, 52, 53, 55, 61, 62, 63, 65, 67, 74});
    }
    if (p == kDriverPanel) {
        return within(w, 1, 7) || among(w, {9, 10, 11, 13, 14, 15});
    }
    if (isConsole(p)) {
        return within(w, 4, 7) || within(w, 11, 16) || among(w, {19, 20, 21, 23});
    }
    if (p == kEnvironmentPanel) {
        return among(w, {7, 8, 9, 16, 17}) || within(w, 11, 14);
    }
    return false;
}

bool CoreBridgeUtility::hasFlg(int32_t w, int32_t p) {
    if (p == kMainPanel) {
        return among(w, {1, 3, 11, 12, 13, 45, 46, 47, 54, 59, 64, 70, 72, 73});
    }
    if (p == kDriverPanel) {
        return w == 12;
    }
    if (isConsole(p)) {
        return w == 24 || w == 25;
    }
    return p == kEnvironmentPanel && within(w, 1, 5);
}

bool CoreBridgeUtility::hasEnabled(int32_t w, int32_t p) {
    return (p == kMainPanel && w == 30) || (p == kDriverPanel && w == 8) || (isConsole(p) && w == 1);
}

bool CoreBridgeUtility::hasList(int32_t w, int32_t p) {
    return p == kMainPanel && w == 42;
}

bool CoreBridgeUtility::hasIntList(int32_t w, int32_t p) {
    return p == kEnvironmentPanel && w == 10;
}

bool CoreBridgeUtility::hasString(int32_t w, int32_t p) {
    return (p == kMainPanel && among(w, {10, 43, 58, 60, 71, 75})) || (isConsole(p) && w == 2);
}

// Each widget listed here is also in hasValue and has no divisor, so its value goes out as a plain
// integer next to the options. Driver widget 7 has a value but no options.
bool CoreBridgeUtility::hasOptions(int32_t w, int32_t p) {
    return (p == kMainPanel && (w == 48 || w == 49)) ||
           (p == kDriverPanel && (within(w, 1, 6) || among(w, {9, 10, 11, 13, 14, 15})));
}

// The widgets with a divisor are all value widgets of the main panel or a console. Other panels,
// and widgets not listed, fall through to 1, which hasDivisor takes as none.
int32_t CoreBridgeUtility::getDivisor(int32_t w, int32_t p) {
    if (p == kMainPanel) {
        if (among(w, {4, 5, 7, 8, 18, 19})) {
            return 32767;
        }
        if (among(w, {6, 9, 20, 55, 65})) {
            return 216;
        }
        if (w == 67) {
            return 127;
        }
    } else if (isConsole(p)) {
        if (w == 4 || w == 5) {
            return 32767;
        }
        if (w == 6) {
            return 216;
        }
        if (w == 7) {
            return 254;
        }
    }
    return 1;
}

bool CoreBridgeUtility::hasDivisor(int32_t w, int32_t p) {
    return getDivisor(w, p) != 1;
}

std::optional<ServiceValue> CoreBridgeUtility::getWidgetValue(QLApp* engine, int32_t w, int32_t p,
                                                              const std::string& entity_id) {
    QLWidgetBinder* widget = widgetOf(engine, w, p, entity_id);
    if (widget == nullptr) {
        return std::nullopt;
    }
    // No widget is in two of the kind tables, so the order of these tests does not change the
    // answer. With a divisor the value becomes a double before the division: main widget 6 at 108
    // gives 108 / 216 = 0.5, where integer division would give 0.
    if (hasValue(w, p)) {
        if (hasDivisor(w, p)) {
            return ServiceValue{static_cast<double>(widget->Value()) / getDivisor(w, p)};
        }
        return ServiceValue{static_cast<int64_t>(widget->Value())};
    }
    if (hasFlg(w, p)) {
        return ServiceValue{widget->Flag()};
    }
    // An enabled widget is reported as a flag: true for view state 2, false for any other state.
    if (hasEnabled(w, p)) {
        return ServiceValue{widget->ViewState() == 2};
    }
    if (hasList(w, p)) {
        return ServiceValue{widget->List()};
    }
    if (hasIntList(w, p)) {
        // The engine's 32-bit numbers are copied into a new list of 64-bit ones, the integer width
        // that ServiceValue uses.
        const std::vector<int32_t>& numbers = widget->IntList();
        return ServiceValue{std::vector<int64_t>(numbers.begin(), numbers.end())};
    }
    if (hasString(w, p)) {
        return ServiceValue{widget->String()};
    }
    return std::nullopt;
}

ServiceValueAppendix CoreBridgeUtility::getAppendix(QLApp* engine, int32_t w, int32_t p,
                                                    const std::string& entity_id) {
    QLWidgetBinder* widget = widgetOf(engine, w, p, entity_id);
    if (widget == nullptr) {
        return ServiceValueAppendix{};
    }
    if (hasOptions(w, p)) {
        ServiceValueAppendix appendix;
        appendix.options = ServiceValueOptions{widget->List()};
        return appendix;
    }
    // The range and default count in engine steps and are not divided as the value is: main widget
    // 6 at 127 is sent as 127 / 216, about 0.588, together with the range 0 to 216 and the default
    // 127.
    return getAppendixRange(engine, w, p);
}

ServiceValueAppendix CoreBridgeUtility::getAppendixRange(QLApp* /*engine*/, int32_t w, int32_t p) {
    ServiceValueAppendix appendix;
    // A missing fallback leaves defaultValue empty, which differs from a default of 0 such as main
    // widget 67 has.
    const auto set = [&appendix](int64_t lower, int64_t upper, std::optional<int64_t> fallback) {
        appendix.range = ServiceValueRange{ServiceValueBound{lower}, ServiceValueBound{upper}};
        if (fallback) {
            appendix.defaultValue = ServiceValue{*fallback};
        }
    };
    // A range does not depend on a divisor: main widgets 63 and 74 have a range without one, while
    // 4, 5, 18 and 19 have a divisor and no range. Driver and environment widgets get an empty
    // appendix.
    if (p == kMainPanel) {
        if (w == 7 || w == 8) {
            set(0, 32767, std::nullopt);
        } else if (among(w, {6, 9, 20, 55, 65})) {
            set(0, 216, 127);
        } else if (w == 63) {
            set(30, 300, 120);
        } else if (w == 67) {
            set(0, 127, 0);
        } else if (w == 74) {
            set(0, 2, 0);
        }
    } else if (isConsole(p)) {
        if (w == 4 || w == 5) {
            set(0, 32767, std::nullopt);
        } else if (w == 6) {
            set(0, 216, 127);
        } else if (w == 7) {
            set(0, 254, 127);
        }
    }
    return appendix;
}

std::optional<int32_t> CoreBridgeUtility::getStep(double fraction, int32_t w, int32_t p) {
    // This test has to come before the arithmetic: clamp does not remove a NaN, and converting one
    // to an integer is undefined.
    if (!std::isfinite(fraction) || !hasDivisor(w, p)) {
        return std::nullopt;
    }
    // For main widget 67 the top is 127, so 0.5 gives 63.5 and rounds to 64; a fraction of 2 is
    // held at 127 and a negative one at 0. The held value fits an int32_t, so the cast below is
    // defined.
    const double top = getDivisor(w, p);
    // An infinite product of a huge fraction is held like any other.
    const double step = std::round(std::clamp(fraction * top, 0.0, top));
    return static_cast<int32_t>(step);
}

}  // namespace VELTRANO
