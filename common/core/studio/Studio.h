#pragma once

#include "QLPanelMember.h"
#include "Rack.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The engine's twelve member-console panels and the rack that binds them to the room's participants.
 * The panels are kept by value in a list that never moves them, so the rack's consoles may point at
 * them. Main thread.
 */
class Studio final {
public:
    /** The panels the engine appends: the monitor console, ten members, the room connection. */
    static constexpr std::size_t kPanelCount = 12;

    Studio();
    ~Studio() = default;
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;
    Studio(Studio&&) = delete;
    Studio& operator=(Studio&&) = delete;

    /** Appends a copy of `panel`. */
    void pushPanelMember(const QLPanelMember& panel);

    /** The panel bound to `client_id` through the rack, else null. */
    QLPanelMember* getPanelMember(const std::string& client_id) const;
    /** The panel at `index` (0 to 11) when the rack exists and all twelve panels are there, else null. */
    QLPanelMember* getPanelMember(std::int64_t index);
    /** Disambiguates literal indexes. */
    QLPanelMember* getPanelMember(int index) { return getPanelMember(static_cast<std::int64_t>(index)); }

    std::shared_ptr<Rack> getRack() const { return m_rack; }

private:
    std::deque<QLPanelMember> m_panels;
    std::shared_ptr<Rack> m_rack;
};

}  // namespace VELTRANO
