#pragma once

#include <cstdint>

/** How a widget shows on screen. Widgets read it through a view-state cell shared by their group. */
enum QL_VIEW_STATE : std::int32_t {
    QL_VIEW_STATE_HIDE = 0,  // hidden
    QL_VIEW_STATE_NOOP = 1,  // shown, inert: shows its value and does not act
    QL_VIEW_STATE_SHOW = 2,  // shown and active
};

// Shared cells for widgets whose view state never changes; one address each in the whole program.
inline constexpr QL_VIEW_STATE vs_hide = QL_VIEW_STATE_HIDE;
inline constexpr QL_VIEW_STATE vs_noop = QL_VIEW_STATE_NOOP;
inline constexpr QL_VIEW_STATE vs_show = QL_VIEW_STATE_SHOW;
