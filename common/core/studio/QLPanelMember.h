#pragma once

#include "QLLossRateState.h"
#include "QLNetworkStatusSendState.h"

#include <QLWgtButton.h>
#include <QLWgtIndicator.h>
#include <QLWgtList.h>
#include <QLWgtText.h>
#include <QLWgtVolume.h>
#include <QLWidget.h>
#include <rtp_ses_member_id.h>

#include <array>
#include <cstdint>

/**
 * The engine's actions on a member console's controls. The engine fills the table and passes it to each
 * panel it builds; a panel built without one keeps the values its controls are given and does nothing on
 * a press or a selection, and its buffer fader has no range. Copies keep the table of their original.
 */
struct QLPanelMemberHandlers {
    QLWgtButton::PressHandler eject = nullptr;
    QLWgtButton::PressHandler restart_adjust = nullptr;
    QLWgtButton::PressHandler mute = nullptr;
    QLWgtList::SelectHandler quality = nullptr;
    /** The channel, rate and codec lists. */
    QLWgtList::SelectHandler audio_format = nullptr;
    QLWgtList::SelectHandler offset_log = nullptr;
    QLWgtVolume::ChangeHandler volume = nullptr;
    QLWgtVolume::ChangeHandler panpot = nullptr;
    QLWgtVolume::ChangeHandler buffer = nullptr;
    /** The bound console's buffer minimum and maximum. */
    QLWgtVolume::RangeFunction buffer_range = nullptr;
};

/**
 * One member console: the 26 widgets of a member-console panel (panel ids 2 to 13), its three view-state
 * cells, the bound member and its receive-buffer range. The studio keeps twelve of them by value; a
 * console is bound to a member's client id by the rack, and every widget of a bound console carries that
 * client id as its entity id. Main thread only, like every widget.
 *
 * Copies and moves re-point the widgets at the new console's own cells.
 */
class QLPanelMember final {
public:
    static constexpr int kWidgetCount = 26;

    // Widget ids of the panel.
    static constexpr int kEject = 1;
    static constexpr int kName = 2;
    static constexpr int kLossWarning = 3;
    static constexpr int kMeterLeft = 4;
    static constexpr int kMeterRight = 5;
    static constexpr int kVolume = 6;
    static constexpr int kPanpot = 7;
    static constexpr int kDelayLevel = 8;
    static constexpr int kLossLevel = 9;
    static constexpr int kQualityList = 10;
    static constexpr int kChannelList = 11;
    static constexpr int kDelayFirst = 12;
    static constexpr int kDelaySecond = 13;
    static constexpr int kLossRateFirst = 14;
    static constexpr int kLossRateSecond = 15;
    static constexpr int kBufferSize = 16;
    static constexpr int kBuffer = 17;
    static constexpr int kRestartAdjust = 18;
    static constexpr int kRateList = 19;
    static constexpr int kCodecList = 20;
    static constexpr int kTrial = 21;
    static constexpr int kGroup = 22;
    static constexpr int kIpv6 = 23;
    static constexpr int kMute = 24;
    static constexpr int kRecording = 25;
    static constexpr int kOffsetLog = 26;

    /** A panel without the engine's actions (see `QLPanelMemberHandlers`). */
    QLPanelMember();
    /** A panel whose controls act through `handlers`. */
    explicit QLPanelMember(const QLPanelMemberHandlers& handlers);
    ~QLPanelMember() = default;
    QLPanelMember(const QLPanelMember& other);
    QLPanelMember& operator=(const QLPanelMember& other);
    QLPanelMember(QLPanelMember&& other) noexcept;
    QLPanelMember& operator=(QLPanelMember&& other) noexcept;

    /** Gives each widget its id and the cell of this console that holds it; changes nothing else. */
    void applyWidgetTable();

    /** The widget with that id (1 to 26), else the undefined widget. Never null. */
    QLWidgetBinder* Target(int widget_id);

    /** The widget with that id (1 to 26), else null. */
    QLWidget* widget(int widget_id);
    const QLWidget* widget(int widget_id) const;

    /** Sets the app pointer of every widget. */
    void setApp(QLApp* app);
    /** Sets the panel id of every widget. */
    void setPanelId(int panel_id);
    /** Sets the entity id of every widget. */
    void setEntityId(const std::string& entity_id);
    /** The panel id its widgets carry. */
    int panelId() const { return eject.panel_id; }

    QLWgtButton eject;                // 1, cell C
    QLWgtText name;                   // 2
    QLWgtIndicator loss_warning;      // 3
    QLWgtIndicator meter_left;        // 4
    QLWgtIndicator meter_right;       // 5
    QLWgtVolume volume;               // 6, cell B
    QLWgtVolume panpot;               // 7, cell B
    QLWgtIndicator delay_level;       // 8
    QLWgtIndicator loss_level;        // 9
    QLWgtList quality_list;           // 10, cell B
    QLWgtList channel_list;           // 11, cell B
    QLWgtIndicator delay_first;       // 12
    QLWgtIndicator delay_second;      // 13
    QLWgtIndicator loss_rate_first;   // 14
    QLWgtIndicator loss_rate_second;  // 15
    QLWgtIndicator buffer_size;       // 16
    QLWgtVolume buffer;               // 17, cell B
    QLWgtButton restart_adjust;       // 18, cell B
    QLWgtList rate_list;              // 19, cell B
    QLWgtList codec_list;             // 20, cell B
    QLWgtIndicator trial;             // 21
    QLWidget group;                   // 22
    QLWgtIndicator ipv6;              // 23
    QLWgtButton mute;                 // 24
    QLWgtIndicator recording;         // 25
    QLWgtList offset_log;             // 26

    /** Display group (names, meters, figures, mute, recording). */
    QL_VIEW_STATE cell_a = QL_VIEW_STATE_HIDE;
    /** Control group (levels, buffer, formats). */
    QL_VIEW_STATE cell_b = QL_VIEW_STATE_HIDE;
    /** The eject button. */
    QL_VIEW_STATE cell_c = QL_VIEW_STATE_HIDE;

    /** The bound member; the empty member id until a member is added. */
    rtp_ses::MemberID member_id;
    /** The member's receive-buffer range; 0 until a member is added. */
    std::uint32_t buffer_max = 0;
    std::uint32_t buffer_min = 0;

    QLLossRateState& lossRateState() { return m_loss_rate_state; }
    QLNetworkStatusSendState& networkStatusSendState() { return m_network_status_send_state; }

private:
    std::array<QLWidget*, kWidgetCount> widgets();

    QLLossRateState m_loss_rate_state;
    QLNetworkStatusSendState m_network_status_send_state;
};

// Range functions of the member-console faders.
void get_panpot_range(const QLWgtVolume* fader, int& min, int& max);
int default_panpot_range_value(const QLWgtVolume* fader);
