#pragma once

#include <ServiceResult.h>
#include <ServiceValue.h>

#include <cstdint>
#include <optional>
#include <string>

class QLApp;

namespace VELTRANO {

/**
 * Which engine widgets (panels 0 main, 1 audio driver, 2 to 13 member consoles, 14 environment checker)
 * carry which kind of value, and their value and appendix in the form of the tool-service protocol.
 * Value widgets with a divisor are reported as the engine's integer divided by it. Stateless; main
 * thread (it reads the engine).
 */
class CoreBridgeUtility final {
public:
    CoreBridgeUtility() = delete;

    static bool hasValue(int32_t widget_id, int32_t panel_id);
    static bool hasFlg(int32_t widget_id, int32_t panel_id);
    static bool hasEnabled(int32_t widget_id, int32_t panel_id);
    static bool hasList(int32_t widget_id, int32_t panel_id);
    static bool hasIntList(int32_t widget_id, int32_t panel_id);
    static bool hasString(int32_t widget_id, int32_t panel_id);
    static bool hasOptions(int32_t widget_id, int32_t panel_id);
    static bool hasDivisor(int32_t widget_id, int32_t panel_id);
    /** The divisor; 1 when none. */
    static int32_t getDivisor(int32_t widget_id, int32_t panel_id);

    /** The widget's value by its kind; none without an engine, without the widget or for a widget of no
     *  kind. */
    static std::optional<ServiceValue> getWidgetValue(QLApp* engine, int32_t widget_id, int32_t panel_id,
                                                      const std::string& entity_id);
    /** Options alone for an options widget, else the range and default; empty without the widget. */
    static ServiceValueAppendix getAppendix(QLApp* engine, int32_t widget_id, int32_t panel_id,
                                            const std::string& entity_id);
    /** The range and default of the widget's value, when it has them. */
    static ServiceValueAppendix getAppendixRange(QLApp* engine, int32_t widget_id, int32_t panel_id);

    /**
     * The engine step that a page's fraction names for a widget with a divisor: the fraction times the
     * divisor, rounded to nearest and held within the widget's range (0 to the divisor). Rounding lets
     * a page send back the fraction it read and set the same step again; holding it keeps a huge
     * product from an undefined conversion. None for a fraction that is not finite and for a widget
     * without a divisor.
     */
    static std::optional<int32_t> getStep(double fraction, int32_t widget_id, int32_t panel_id);
};

}  // namespace VELTRANO
