#pragma once

#include <cstdint>
#include <map>
#include <utility>

/**
 * Widget addresses: the panels, the valid widget ids of each panel and their checks. A widget is named
 * by panel id, widget id and entity id; widget id -1 names the whole panel (an observer that receives it
 * refreshes every widget of the panel).
 */

/** The panels. Panel 14 is the environment checker's own, reached only inside the engine. */
enum QL2PanelType : std::int32_t {
    QL2PanelTypeMain = 0,
    QL2PanelTypeAudioDevice = 1,
    QL2PanelTypeMonitorConsole = 2,
    QL2PanelTypeMemberConsole1 = 3,
    QL2PanelTypeMemberConsole10 = 12,
    QL2PanelTypeRoomConnectionConsole = 13,
    QL2PanelTypeEnvironmentChecker = 14,
    QL2PanelTypeSettings = 15,
    QL2PanelTypePreferences = 16,
    QL2PanelTypeAccount = 17,
    QL2PanelTypeProfile = 18,
    QL2PanelTypeProfileEditor = 19,
    QL2PanelTypeLobby = 20,
    QL2PanelTypeRoomEditor = 21,
    QL2PanelTypeCommunity = 22,
    QL2PanelTypeStudio = 23,
    QL2PanelTypeToolbox = 24,
    QL2PanelTypeNavigation = 25,
    QL2PanelTypeLifecycle = 26,
    QL2PanelTypeRecorder = 27,
    QL2PanelTypeNews = 28,
};

/** Inclusive range of widget ids: (lowest, highest). */
using QL2WidgetIDRange = std::pair<std::int32_t, std::int32_t>;

/**
 * The valid widget ids per panel; the lowest is -1 everywhere, so -1 (the whole panel) and 0 pass.
 * Panel 14 has no entry. A process-wide constant, built before any code that includes this header
 * can use it.
 */
inline const std::map<std::int32_t, QL2WidgetIDRange> VALIDATE_ID_MAP = {
    {0, {-1, 76}},  {1, {-1, 16}},  {2, {-1, 26}},  {3, {-1, 26}},  {4, {-1, 26}},  {5, {-1, 26}},
    {6, {-1, 26}},  {7, {-1, 26}},  {8, {-1, 26}},  {9, {-1, 26}},  {10, {-1, 26}}, {11, {-1, 26}},
    {12, {-1, 26}}, {13, {-1, 26}}, {15, {-1, 3}},  {16, {-1, 9}},  {17, {-1, 7}},  {18, {-1, 26}},
    {19, {-1, 11}}, {20, {-1, 22}}, {21, {-1, 14}}, {22, {-1, 20}}, {23, {-1, 32}}, {24, {-1, 7}},
    {25, {-1, 27}}, {26, {-1, 5}},  {27, {-1, 5}},  {28, {-1, 14}},
};

/** True when the panel id has an entry in `VALIDATE_ID_MAP`. */
bool QL2PanelTypeIsValid(std::int32_t panel);

/** The panel id of a panel type (the identity). */
constexpr std::int32_t QL2PanelIDFromPanelType(QL2PanelType panel) {
    return panel;
}

/** True when the panel has an entry and its lowest id <= `widget` <= its highest id. */
bool QL2WidgetIDIsValid(std::int32_t widget, std::int32_t panel);

/**
 * The panel's (lowest, highest) widget ids. Check the panel first: a panel without an entry gives the
 * empty range (0, -1), which no id passes.
 */
QL2WidgetIDRange QL2WidgetIDRangeFromQL2PanelID(std::int32_t panel);

// One enumeration of widget ids per kind of panel, its typed check (true when the panel has an entry,
// is a panel of this kind and the widget id lies in its range) and its identity converter to an id:
// X(kind, first panel, last panel, highest widget id).
#define QL2_WIDGET_KINDS(X)            \
    X(Widget, 0, 0, 76)                \
    X(AudioDeviceWidget, 1, 1, 16)     \
    X(MemberConsoleWidget, 2, 13, 26)  \
    X(SettingsWidget, 15, 15, 3)       \
    X(PreferencesWidget, 16, 16, 9)    \
    X(AccountWidget, 17, 17, 7)        \
    X(ProfileWidget, 18, 18, 26)       \
    X(ProfileEditorWidget, 19, 19, 11) \
    X(LobbyWidget, 20, 20, 22)         \
    X(RoomEditorWidget, 21, 21, 14)    \
    X(CommunityWidget, 22, 22, 20)     \
    X(StudioWidget, 23, 23, 32)        \
    X(ToolboxWidget, 24, 24, 7)        \
    X(NavigationWidget, 25, 25, 27)    \
    X(LifecycleWidget, 26, 26, 5)      \
    X(RecorderWidget, 27, 27, 5)       \
    X(NewsWidget, 28, 28, 14)

// The named ids of each kind come with the panels that own them; any id of the range is a value.
#define QL2_DECLARE_WIDGET_KIND(kind, first_panel, last_panel, highest)          \
    enum QL2##kind##Type : std::int32_t{                                         \
        QL2##kind##TypeWholePanel = -1,                                          \
        QL2##kind##TypeHighest = highest,                                        \
    };                                                                           \
    bool QL2##kind##TypeIsValid(std::int32_t widget, std::int32_t panel);        \
    constexpr std::int32_t QL2WidgetIDFrom##kind##Type(QL2##kind##Type widget) { \
        return widget;                                                           \
    }
QL2_WIDGET_KINDS(QL2_DECLARE_WIDGET_KIND)
#undef QL2_DECLARE_WIDGET_KIND
