#pragma once

#include "CoreService.h"
#include "QLContextDataSource.h"

#include <QLWidgetBinder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * A service that reads and presses the engine's widgets. Every read and action finds the widget anew
 * through the engine context (held weakly) and the engine's `Target`; without a context or an engine,
 * reads give 0, false, "" or an empty list and actions give false. Main thread; never throws.
 */
class QLService : public CoreService {
public:
    using CoreService::CoreService;
    ~QLService() override = default;
    QLService(const QLService&) = delete;
    QLService& operator=(const QLService&) = delete;
    QLService(QLService&&) = delete;
    QLService& operator=(QLService&&) = delete;

    /** Keeps the engine context weakly, replacing an earlier one. */
    void setQlContextDataSource(const std::shared_ptr<QLContextDataSource>& data_source) {
        m_ql_context = data_source;
    }

    /** The engine widget at the address, or null without engine context or engine. */
    QLWidgetBinder* getWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const;

    int32_t getWidgetViewState(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const;
    /** The widget's integer value is not 0 (not its flag read). */
    bool getWidgetFlag(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const;
    int32_t getWidgetNumber(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const;
    std::string getWidgetString(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const;
    std::vector<int32_t> getWidgetNumberList(int32_t widget_id, int32_t panel_id,
                                             const std::string& entity_id) const;
    std::vector<std::string> getWidgetStringList(int32_t widget_id, int32_t panel_id,
                                                 const std::string& entity_id) const;

    /**
     * Presses the widget (`DoIt` with nothing, a flag, a number or a text). True when the widget was
     * found, whether or not it then acts (its view state decides).
     */
    bool actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id) const;
    bool actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id, bool flag) const;
    bool actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id,
                         int32_t number) const;
    bool actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id,
                         const std::string& text) const;
    // A literal would otherwise pick the bool form.
    bool actSystemWidget(int32_t widget_id, int32_t panel_id, const std::string& entity_id,
                         const char* text) const {
        return actSystemWidget(widget_id, panel_id, entity_id, std::string(text));
    }

protected:
    std::shared_ptr<QLContextDataSource> qlContextDataSource() const { return m_ql_context.lock(); }

private:
    std::weak_ptr<QLContextDataSource> m_ql_context;
};

}  // namespace VELTRANO
