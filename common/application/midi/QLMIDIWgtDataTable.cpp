/*
 * Builds and serves the lookup table that turns controller values into widget values and back.
 * InitTable sets the fixed assignments and must run before MakeData2Table, which reads each
 * assigned widget's range and computes both conversions. Afterwards callers address a row by
 * channel and a field by parameter number, which split breaks into slot and field. The last values
 * are the part that changes after the build; the vectors have no lock, so rebuilding or freeing
 * must not overlap with lookups.
 */
#include "QLMIDIWgtDataTable.h"

#include <QLApp.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSlotA = 0;
constexpr int kSlotB = 1;
constexpr int kSlotC = 2;

// Field numbers inside a slot's eight parameters.
constexpr int kSetLast = 0;
// The field numbers follow the order of each group of eight in PRM_LIST, because split derives
// them by arithmetic.
constexpr int kWidgetId = 1;
constexpr int kPanelId = 2;
constexpr int kWgtToCc = 3;
constexpr int kCcToWgt = 4;
constexpr int kMaximum = 5;
constexpr int kMinimum = 6;
constexpr int kReadLast = 7;

// Drops the fraction, so 63.5 becomes 63. The clamp comes before the cast because converting a
// double outside the byte's range is undefined.
std::uint8_t truncated(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0));
}

}  // namespace

void QLMIDIWgtDataTable::InitTable() {
    // Drops conversions of an earlier build, so lookups give kInvalid until MakeData2Table has run
    // again.
    TableMemoryFree();
    for (int channel = 0; channel < kChannels; ++channel) {
        Row& row = m_rows[static_cast<size_t>(channel)];
        row.channel = static_cast<std::uint8_t>(channel);
        for (Slot& slot : row.slots) {
            slot.widget_id = 0;
            slot.panel_id = 0;
            // Relaxed order is enough because the value stands alone and announces no other data.
            slot.last_value.store(kNoLastValue, std::memory_order_relaxed);
            slot.cc_to_wgt.fill(0);
            slot.maximum = 0;
            slot.minimum = 0;
        }
        auto assign = [&row](int slot, std::uint32_t widget_id, std::uint32_t panel_id) {
            row.slots[static_cast<size_t>(slot)].widget_id = widget_id;
            row.slots[static_cast<size_t>(slot)].panel_id = panel_id;
        };
        // Channels 0 to 11 serve panels 2 to 13. A slot that gets no assignment keeps widget id 0,
        // which marks it as empty.
        if (channel <= 11) {
            const auto panel = static_cast<std::uint32_t>(channel + 2);
            assign(kSlotA, 6, panel);
            assign(kSlotB, 7, panel);
        } else if (channel == 12) {
            assign(kSlotA, 6, 0);
            assign(kSlotC, 67, 0);
        } else if (channel == 13) {
            assign(kSlotA, 65, 0);
        } else if (channel == 14) {
            assign(kSlotA, 9, 0);
        } else {
            assign(kSlotA, 20, 0);
        }
    }
}

void QLMIDIWgtDataTable::MakeData2Table(QLApp* app) {
    if (app == nullptr) {
        return;
    }
    for (Row& row : m_rows) {
        for (int index = 0; index < kSlots; ++index) {
            Slot& slot = row.slots[static_cast<size_t>(index)];
            if (slot.widget_id == 0) {
                continue;
            }
            // If both stay 0, the range counts as empty and the builders below put their own small
            // range in its place.
            int minimum = 0;
            int maximum = 0;
            app->Target(static_cast<int>(slot.widget_id), static_cast<int>(slot.panel_id), "")
                ->GetRange(minimum, maximum);
            slot.minimum = minimum;
            slot.maximum = maximum;
            if (index == kSlotB) {
                makeCentred(slot);
            } else {
                makeLinear(slot);
            }
        }
    }
}

// Controller 0..127 spread over lo..hi, and back.
void QLMIDIWgtDataTable::makeLinear(Slot& slot) {
    // The tables hold bytes, so just the low byte of each bound is used. A range of 0 to 256 gives
    // 0 and 0 and ends in the fallback.
    int lo = slot.minimum & 0xFF;
    int hi = slot.maximum & 0xFF;
    if (slot.minimum >= slot.maximum || lo >= hi) {
        // The replacement goes into the slot as well, so GetValue reports and checks against the
        // range the tables were built for.
        slot.minimum = 0;
        slot.maximum = 1;
        lo = 0;
        hi = 1;
    }
    for (int c = 0; c < 128; ++c) {
        // For a range of 0 to 100, controller 64 gives 50.39 and so 50, while 127 gives exactly
        // 100.
        slot.cc_to_wgt[static_cast<size_t>(c)] = truncated(c / 127.0 * (hi - lo) + lo);
    }
    // Sized so that the widget value is itself the index; entries below lo stay 0.
    slot.wgt_to_cc.assign(static_cast<size_t>(hi) + 1, 0);
    for (int w = lo; w <= hi; ++w) {
        slot.wgt_to_cc[static_cast<size_t>(w)] = truncated(static_cast<double>(w - lo) / (hi - lo) * 127.0);
    }
}

// Controller 64 is the centre of lo..hi both ways; 0..64 covers lo..centre and 65..127 the rest.
void QLMIDIWgtDataTable::makeCentred(Slot& slot) {
    int lo = slot.minimum & 0xFF;
    int hi = slot.maximum & 0xFF;
    // Both halves need at least one step, else the conversion would divide by zero.
    if (slot.minimum >= slot.maximum || hi - lo < 2) {
        slot.minimum = 0;
        slot.maximum = 3;
        lo = 0;
        hi = 3;
    }
    // Rounds so that the centre lies strictly between the bounds: 0 to 100 gives 50, and 0 to 3
    // gives 2.
    const int half = (hi - lo + 1) / 2;
    const int centre = lo + half;
    // With 0 to 100, controller 32 gives 25 and 64 gives exactly the centre, 50.
    for (int c = 0; c <= 64; ++c) {
        slot.cc_to_wgt[static_cast<size_t>(c)] = truncated(c / 64.0 * (centre - lo) + lo);
    }
    // Counts from 64 over 63 steps, so 127 reaches hi exactly. For 0 to 100, controller 65 gives
    // 50.79, which truncates to the centre again.
    for (int c = 65; c < 128; ++c) {
        slot.cc_to_wgt[static_cast<size_t>(c)] = truncated((c - 64) / 63.0 * (hi - centre) + centre);
    }
    slot.wgt_to_cc.assign(static_cast<size_t>(hi) + 1, 0);
    for (int w = lo; w <= centre; ++w) {
        slot.wgt_to_cc[static_cast<size_t>(w)] =
            truncated(static_cast<double>(w - lo) / (centre - lo) * 64.0);
    }
    // Starts after the centre, which the loop above has already set to 64. For 0 to 100, widget
    // value 75 gives 95.5 and so 95.
    for (int w = centre + 1; w <= hi; ++w) {
        slot.wgt_to_cc[static_cast<size_t>(w)] =
            truncated(static_cast<double>(w - centre) / (hi - centre) * 63.0 + 64.0);
    }
}

bool QLMIDIWgtDataTable::split(std::uint32_t parameter, int* slot, int* field) {
    // The channel parameter is 0, and subtracting 1 from it would wrap around. Parameter 12 passes
    // and gives slot 1, field 3, the widget-to-controller conversion of slot B.
    if (parameter == PRM_CHANNEL || parameter > PRM_C_LAST) {
        return false;
    }
    *slot = static_cast<int>((parameter - 1) / 8);
    *field = static_cast<int>((parameter - 1) % 8);
    return true;
}

std::uint32_t QLMIDIWgtDataTable::GetValue(int channel, std::uint32_t parameter) const {
    if (channel < 0 || channel >= kChannels) {
        return kInvalid;
    }
    const Row& row = m_rows[static_cast<size_t>(channel)];
    // Answered before split, which refuses this parameter.
    if (parameter == PRM_CHANNEL) {
        return row.channel;
    }
    int index = 0;
    int field = 0;
    if (!split(parameter, &index, &field)) {
        return kInvalid;
    }
    const Slot& slot = row.slots[static_cast<size_t>(index)];
    switch (field) {
        case kWidgetId:
            return slot.widget_id;
        case kPanelId:
            return slot.panel_id;
        case kMaximum:
            return static_cast<std::uint32_t>(slot.maximum);
        case kMinimum:
            return static_cast<std::uint32_t>(slot.minimum);
        case kReadLast:
            return slot.last_value.load(std::memory_order_relaxed);
        // The set-last field is write-only, and the two conversions need the overload that takes a
        // value.
        default:
            return kInvalid;
    }
}

std::uint32_t QLMIDIWgtDataTable::GetValue(int channel, std::uint32_t parameter, int value) const {
    int index = 0;
    int field = 0;
    if (channel < 0 || channel >= kChannels || !split(parameter, &index, &field)) {
        return kInvalid;
    }
    const Slot& slot = m_rows[static_cast<size_t>(channel)].slots[static_cast<size_t>(index)];
    // The vector also stands for the controller-to-widget direction, whose fixed array exists from
    // the start and can't show whether it has been computed.
    if (slot.widget_id == 0 || slot.wgt_to_cc.empty()) {
        return kInvalid;
    }
    if (field == kWgtToCc) {
        // The size check matters when the maximum is above 255: a range of 0 to 300 has a table of
        // 45 entries, so 45 and up give kInvalid. A negative value becomes a huge index and fails
        // here too.
        if (value < slot.minimum || value > slot.maximum ||
            static_cast<size_t>(value) >= slot.wgt_to_cc.size()) {
            return kInvalid;
        }
        return slot.wgt_to_cc[static_cast<size_t>(value)];
    }
    if (field == kCcToWgt) {
        if (value < 0 || value > 127) {
            return kInvalid;
        }
        return slot.cc_to_wgt[static_cast<size_t>(value)];
    }
    return kInvalid;
}

bool QLMIDIWgtDataTable::SetCheckValue(int channel, std::uint32_t parameter, int value) {
    int index = 0;
    int field = 0;
    // The limit of 127 keeps 128 free to mean that nothing has been stored yet. Empty slots are
    // accepted as well, since the widget id is not looked at.
    if (channel < 0 || channel >= kChannels || value < 0 || value > 127 ||
        !split(parameter, &index, &field) || field != kSetLast) {
        return false;
    }
    m_rows[static_cast<size_t>(channel)].slots[static_cast<size_t>(index)].last_value.store(
        static_cast<std::uint8_t>(value), std::memory_order_relaxed);
    return true;
}

void QLMIDIWgtDataTable::TableMemoryFree() {
    for (Row& row : m_rows) {
        for (Slot& slot : row.slots) {
            slot.wgt_to_cc.clear();
            // Clearing alone keeps the capacity; this asks the vector to give the memory back.
            slot.wgt_to_cc.shrink_to_fit();
        }
    }
}
