#pragma once

// A table of panels that a test answers in place of the engine, as an engine seam: a panel in the table
// is answered by its function (a null answer is the undefined widget), every other one by the engine.
// The table must outlive the engine it is given to.

#include <QLAppEngineSeam.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class QLAppPanelTargets {
public:
    using Target = std::function<QLWidgetBinder*(int widget_id, const std::string& entity_id)>;

    /** Sets who answers `panel_id`; an empty function gives the panel back to the engine. */
    void set(int panel_id, Target target) {
        if (target) {
            m_targets[panel_id] = std::move(target);
        } else {
            m_targets.erase(panel_id);
        }
    }

    /** A seam whose lookup asks this table; `base` gives the seam's other members. */
    QLAppEngineSeam seam(QLAppEngineSeam base = {}) {
        base.target = [this](int widget_id, int panel_id,
                             const std::string& entity_id) -> std::optional<QLWidgetBinder*> {
            const auto found = m_targets.find(panel_id);
            if (found == m_targets.end()) {
                return std::nullopt;
            }
            return found->second(widget_id, entity_id);
        };
        return base;
    }

private:
    std::map<int, Target> m_targets;
};
