#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class QLApp;

/**
 * The fixed mapping between MIDI channel and controller on one side and engine widgets on the other:
 * sixteen rows, one per channel (0 to 15 as in the status byte), each with three slots: A answers
 * controller 7 (volume), B controller 10 (pan, centred), C controller 91 (effect depth). The value
 * conversions are computed once from the widgets' ranges.
 *
 * | channel | slot A                   | slot B                   | slot C              |
 * |---------|--------------------------|--------------------------|---------------------|
 * | 0..11   | panel channel+2, wgt 6   | panel channel+2, wgt 7   | -                   |
 * | 12      | panel 0, wgt 6 (mic)     | -                        | panel 0, wgt 67     |
 * | 13      | panel 0, wgt 65 (click)  | -                        | -                   |
 * | 14      | panel 0, wgt 9 (track)   | -                        | -                   |
 * | 15      | panel 0, wgt 20 (master) | -                        | -                   |
 *
 * Built on the main thread. The last values are atomic: the MIDI reader thread writes them while the
 * main thread reads and writes them; everything else is read-only once built.
 */
class QLMIDIWgtDataTable final {
public:
    /** Parameter numbers of `GetValue` and `SetCheckValue`: 0 the channel, then eight per slot. */
    enum PRM_LIST : std::uint32_t {
        PRM_CHANNEL = 0,
        PRM_A_SET_LAST = 1,
        PRM_A_WIDGET_ID,
        PRM_A_PANEL_ID,
        PRM_A_WGT_TO_CC,
        PRM_A_CC_TO_WGT,
        PRM_A_MAX,
        PRM_A_MIN,
        PRM_A_LAST,
        PRM_B_SET_LAST = 9,
        PRM_B_WIDGET_ID,
        PRM_B_PANEL_ID,
        PRM_B_WGT_TO_CC,
        PRM_B_CC_TO_WGT,
        PRM_B_MAX,
        PRM_B_MIN,
        PRM_B_LAST,
        PRM_C_SET_LAST = 17,
        PRM_C_WIDGET_ID,
        PRM_C_PANEL_ID,
        PRM_C_WGT_TO_CC,
        PRM_C_CC_TO_WGT,
        PRM_C_MAX,
        PRM_C_MIN,
        PRM_C_LAST,
    };
    static constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;  // -1: no such field or value
    static constexpr std::uint8_t kNoLastValue = 128;
    static constexpr int kChannels = 16;
    static constexpr int kSlots = 3;

    QLMIDIWgtDataTable() = default;
    ~QLMIDIWgtDataTable() { TableMemoryFree(); }
    QLMIDIWgtDataTable(const QLMIDIWgtDataTable&) = delete;
    QLMIDIWgtDataTable& operator=(const QLMIDIWgtDataTable&) = delete;
    QLMIDIWgtDataTable(QLMIDIWgtDataTable&&) = delete;
    QLMIDIWgtDataTable& operator=(QLMIDIWgtDataTable&&) = delete;

    /** Every row gets its channel and the fixed assignment; last values 128; no conversions yet. */
    void InitTable();
    /** Reads each mapped widget's range from `app` and computes both conversions. Main thread. */
    void MakeData2Table(QLApp* app);

    /** The field (channel, widget id, panel id, maximum, minimum, last value), or kInvalid for a channel
     *  above 15, a parameter above 24 or one that names no readable field. Any thread. */
    std::uint32_t GetValue(int channel, std::uint32_t parameter) const;
    /** A conversion: widget-to-controller (`value` a widget value) or controller-to-widget (`value` 0 to
     *  127); kInvalid when the slot has no widget or table, the value is outside its range, or the
     *  parameter names no conversion. Any thread. */
    std::uint32_t GetValue(int channel, std::uint32_t parameter, int value) const;
    /** Stores a last value through a set-last-value parameter; false for any other parameter, a value
     *  above 127 (or negative) or a channel above 15. Any thread. */
    bool SetCheckValue(int channel, std::uint32_t parameter, int value);

    /** Frees the widget-to-controller tables. */
    void TableMemoryFree();

private:
    struct Slot {
        std::uint32_t widget_id = 0;  // 0: empty
        std::uint32_t panel_id = 0;
        std::atomic<std::uint8_t> last_value{kNoLastValue};
        std::vector<std::uint8_t> wgt_to_cc;  // (upper bound + 1) entries; empty while absent
        std::array<std::uint8_t, 128> cc_to_wgt{};
        std::int32_t maximum = 0;
        std::int32_t minimum = 0;
    };
    struct Row {
        std::uint8_t channel = 0;
        std::array<Slot, kSlots> slots;
    };

    static void makeLinear(Slot& slot);
    static void makeCentred(Slot& slot);
    /** The slot and field index (0 to 7) of a parameter; false for the channel and above 24. */
    static bool split(std::uint32_t parameter, int* slot, int* field);

    std::array<Row, kChannels> m_rows;
};
