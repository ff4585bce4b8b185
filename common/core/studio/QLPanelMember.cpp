/*
 * Builds, copies and addresses the widgets of one member console. One ordered list of widget
 * pointers is the base of it all: ids, lookup and the setters that reach the whole panel go
 * through it. Each widget points at one of three view-state cells inside the same object, so
 * changing a cell affects its whole group. Because those pointers lead into the object itself,
 * each copy or move ends by setting them again.
 */
#include "QLPanelMember.h"

#include <QLWgtUndef.h>

#include <utility>

QLPanelMember::QLPanelMember() : QLPanelMember(QLPanelMemberHandlers{}) {}

QLPanelMember::QLPanelMember(const QLPanelMemberHandlers& handlers) {
    // Gives the widgets their ids and cells before anything else is set up.
    applyWidgetTable();

    eject.press_handler = handlers.eject;
    restart_adjust.press_handler = handlers.restart_adjust;
    mute.press_handler = handlers.mute;
    quality_list.select_handler = handlers.quality;
    channel_list.select_handler = handlers.audio_format;
    rate_list.select_handler = handlers.audio_format;
    codec_list.select_handler = handlers.audio_format;
    offset_log.select_handler = handlers.offset_log;

    meter_left.range_function = get_meter_range;
    meter_right.range_function = get_meter_range;

    volume.change_handler = handlers.volume;
    volume.range_function = get_volume_range;
    volume.default_value_function = default_volume_range_value;
    volume.value = 127;

    panpot.change_handler = handlers.panpot;
    panpot.range_function = get_panpot_range;
    panpot.default_value_function = default_panpot_range_value;
    // The middle of the 0 to 254 range, the same value that default_panpot_range_value gives.
    panpot.value = 127;

    buffer.change_handler = handlers.buffer;
    // Unlike the two faders above, the range comes from the handler table, as it depends on the
    // bound console.
    buffer.range_function = handlers.buffer_range;

    offset_log.entries.clear();
    offset_log.entry_values.clear();
}

// Builds a complete panel first and then assigns over it; the handlers come along because they are
// stored in the copied widgets.
QLPanelMember::QLPanelMember(const QLPanelMember& other) : QLPanelMember() {
    *this = other;
}

QLPanelMember& QLPanelMember::operator=(const QLPanelMember& other) {
    if (this == &other) {
        return *this;
    }
    // Field by field, then the widgets are pointed at this console's own cells again.
    eject = other.eject;
    name = other.name;
    loss_warning = other.loss_warning;
    meter_left = other.meter_left;
    meter_right = other.meter_right;
    volume = other.volume;
    panpot = other.panpot;
    delay_level = other.delay_level;
    loss_level = other.loss_level;
    quality_list = other.quality_list;
    channel_list = other.channel_list;
    delay_first = other.delay_first;
    delay_second = other.delay_second;
    loss_rate_first = other.loss_rate_first;
    loss_rate_second = other.loss_rate_second;
    buffer_size = other.buffer_size;
    buffer = other.buffer;
    restart_adjust = other.restart_adjust;
    rate_list = other.rate_list;
    codec_list = other.codec_list;
    trial = other.trial;
    group = other.group;
    ipv6 = other.ipv6;
    mute = other.mute;
    recording = other.recording;
    offset_log = other.offset_log;
    // The cells are copied by value, so both consoles show the same state now but change
    // separately afterwards.
    cell_a = other.cell_a;
    cell_b = other.cell_b;
    cell_c = other.cell_c;
    member_id = other.member_id;
    buffer_max = other.buffer_max;
    buffer_min = other.buffer_min;
    // The loss watch goes on in the copy with the same counters and next evaluation time.
    m_loss_rate_state = other.m_loss_rate_state;
    m_network_status_send_state = other.m_network_status_send_state;
    // Without this the copied widgets would follow the other console's cells, and would be left
    // with dangling pointers once that console is gone.
    applyWidgetTable();
    return *this;
}

// Moving is copying: the cells live inside the object, so their addresses cannot be handed over.
// The source keeps its contents.
QLPanelMember::QLPanelMember(QLPanelMember&& other) noexcept : QLPanelMember(std::as_const(other)) {}

QLPanelMember& QLPanelMember::operator=(QLPanelMember&& other) noexcept {
    return *this = std::as_const(other);
}

// The position decides the id: entry 0 is widget 1, entry 25 is widget 26. The order must match
// the id constants, and a new widget needs its entry here as well as a higher kWidgetCount, since
// a missing entry would be a null pointer that the loops dereference.
std::array<QLWidget*, QLPanelMember::kWidgetCount> QLPanelMember::widgets() {
    return {&eject,
            &name,
            &loss_warning,
            &meter_left,
            &meter_right,
            &volume,
            &panpot,
            &delay_level,
            &loss_level,
            &quality_list,
            &channel_list,
            &delay_first,
            &delay_second,
            &loss_rate_first,
            &loss_rate_second,
            &buffer_size,
            &buffer,
            &restart_adjust,
            &rate_list,
            &codec_list,
            &trial,
            &group,
            &ipv6,
            &mute,
            &recording,
            &offset_log};
}

// Can be repeated at will, as it depends only on the object's own address. It replaces whatever
// view-state pointer a widget had, but leaves the cell values alone.
void QLPanelMember::applyWidgetTable() {
    const auto all = widgets();
    for (int id = 1; id <= kWidgetCount; ++id) {
        QLWidget* w = all[static_cast<std::size_t>(id - 1)];
        w->widget_id = id;
        // For example, id 6 (volume) gets cell_b and id 2 (name) gets cell_a. Mute falls under the
        // default, so it shows with the display group and not with the other controls.
        switch (id) {
            case kEject:
                w->view_state = &cell_c;
                break;
            case kVolume:
            case kPanpot:
            case kQualityList:
            case kChannelList:
            case kBuffer:
            case kRestartAdjust:
            case kRateList:
            case kCodecList:
                w->view_state = &cell_b;
                break;
            default:
                w->view_state = &cell_a;
                break;
        }
    }
}

// Ids start at 1, so 0 and 27 both give null, and id 26 reads the last entry.
QLWidget* QLPanelMember::widget(int widget_id) {
    if (widget_id < 1 || widget_id > kWidgetCount) {
        return nullptr;
    }
    return widgets()[static_cast<std::size_t>(widget_id - 1)];
}

// The cast only lets the lookup be shared: it modifies nothing, and the result is const again.
const QLWidget* QLPanelMember::widget(int widget_id) const {
    return const_cast<QLPanelMember*>(this)->widget(widget_id);
}

// Replaces the null of widget() with the undefined widget, so that a caller can use the result
// without checking.
QLWidgetBinder* QLPanelMember::Target(int widget_id) {
    QLWidget* found = widget(widget_id);
    if (found == nullptr) {
        return QLAppWidgetUndefined();
    }
    return found;
}

void QLPanelMember::setApp(QLApp* app) {
    for (QLWidget* w : widgets()) {
        w->app = app;
    }
}

void QLPanelMember::setPanelId(int panel_id) {
    for (QLWidget* w : widgets()) {
        w->panel_id = panel_id;
    }
}

void QLPanelMember::setEntityId(const std::string& entity_id) {
    for (QLWidget* w : widgets()) {
        w->SetEntityId(entity_id);
    }
}

// The range is the same for each fader, so the argument is ignored; 254 puts an exact centre at
// 127, with 127 steps on either side.
void get_panpot_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = 254;
}

int default_panpot_range_value(const QLWgtVolume* /*fader*/) {
    return 127;
}
