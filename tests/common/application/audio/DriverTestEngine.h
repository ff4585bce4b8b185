#pragma once

// An engine for driver tests: the real engine object (announcements, message line, driver-change and
// monitor-type entries) with an observer that records every announced address and a seam that counts
// the driver switches and monitor types it is told, and a session context
// that is zero-initialised (unbound), so session-engine calls of the drivers answer an error and
// change nothing.

#include <QLAppEngine.h>

#include <rtp_ses.h>

#include <memory>
#include <utility>
#include <vector>

namespace VELTRANO::TestDrivers {

class DriverTestEngine {
public:
    DriverTestEngine() {
        // The owner shares its control block with m_keep but points at this object: the callback gets it.
        engine.Attach(std::shared_ptr<void>(m_keep, this), [](void* owner, int widget_id, int panel_id) {
            static_cast<DriverTestEngine*>(owner)->announced.emplace_back(widget_id, panel_id);
        });
    }
    ~DriverTestEngine() = default;
    DriverTestEngine(const DriverTestEngine&) = delete;
    DriverTestEngine& operator=(const DriverTestEngine&) = delete;
    DriverTestEngine(DriverTestEngine&&) = delete;
    DriverTestEngine& operator=(DriverTestEngine&&) = delete;

    QLApp* app() { return &engine; }
    RTP_SES_CTX* ctx() { return &context; }

    /** How often (widget, panel) was announced since the last `clear`. */
    int count(int widget_id, int panel_id) const {
        int n = 0;
        for (const auto& [widget, panel] : announced) {
            n += widget == widget_id && panel == panel_id ? 1 : 0;
        }
        return n;
    }
    void clear() { announced.clear(); }

    std::vector<std::pair<int, int>> announced;
    /** How often the driver switch reached the engine, and the monitor types it was told, in order. */
    int driver_changes = 0;
    std::vector<int> monitor_types;
    QLApp_ engine{
        QLAppEngineSeam{.on_change_driver = [this] { ++driver_changes; },
                        .on_change_monitor_type = [this](int type) { monitor_types.push_back(type); }}};
    RTP_SES_CTX context{};

private:
    std::shared_ptr<int> m_keep = std::make_shared<int>(0);
};

}  // namespace VELTRANO::TestDrivers
