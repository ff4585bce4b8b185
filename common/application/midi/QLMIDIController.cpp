/*
 * Carries level changes both ways between a MIDI control surface and the engine's widgets.
 * Inbound, the input's callback runs on the reader thread, looks the message up in the table and
 * posts an event, which the main queue later applies to the widget. Outbound, a widget
 * notification on the main thread is converted through the same table and handed to the output.
 * Both directions share one last controller value per slot, and a widget change that converts to
 * that value is not sent.
 */
#include "QLMIDIController.h"

#include <QLApp.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>

#include <MainQueue.h>

#include <ThreadChecker.h>

namespace {

constexpr int kControllerVolume = 7;
constexpr int kControllerPan = 10;
constexpr int kControllerEffect = 91;
// Counted from 0 as in the status byte; this is the one channel whose row has a widget in slot C.
constexpr int kEffectChannel = 12;

// First parameter numbers of the slots A, B and C; the set-last-value parameter of each.
constexpr std::uint32_t kSlotBase[3] = {QLMIDIWgtDataTable::PRM_A_SET_LAST,
                                        QLMIDIWgtDataTable::PRM_B_SET_LAST,
                                        QLMIDIWgtDataTable::PRM_C_SET_LAST};
// These offsets are added to a slot's set-last parameter and must follow the order of PRM_LIST.
// For slot B, 9 + 3 gives 12, which is PRM_B_WGT_TO_CC.
constexpr std::uint32_t kWidgetIdOffset = 1;
constexpr std::uint32_t kPanelIdOffset = 2;
constexpr std::uint32_t kWgtToCcOffset = 3;
constexpr std::uint32_t kCcToWgtOffset = 4;
constexpr std::uint32_t kReadLastOffset = 7;

// Gives the index into kSlotBase, or -1 for a controller that has no slot on this channel, which
// callers must not use as an index.
int slotOfController(int channel, int controller) {
    switch (controller) {
        case kControllerVolume:
            return 0;
        case kControllerPan:
            return 1;
        case kControllerEffect:
            return channel == kEffectChannel ? 2 : -1;
        default:
            return -1;
    }
}

}  // namespace

void QLMIDIControllerProcessEvent(const QLMIDIControllerEvent* event) {
    if (event == nullptr) {
        return;
    }
    // The locked pointer keeps the controller alive until the widget action has returned.
    const std::shared_ptr<QLMIDIController> controller = event->controller.lock();
    if (!controller || controller->App() == nullptr) {
        return;
    }
    // The widget's own rules apply: one that is not shown and active ignores it.
    controller->App()
        ->Target(static_cast<int>(event->widget_id), static_cast<int>(event->panel_id), "")
        ->DoIt(static_cast<int>(event->value));
}

void QLMIDIControllerPostToMainQueue(QLMIDIControllerEvent* event) {
    // Ownership is taken before posting, so the event is freed even if the queue drops the task
    // without running it.
    std::unique_ptr<QLMIDIControllerEvent> owned(event);
    VELTRANO::MainQueue::postToMain(
        [owned = std::move(owned)] { QLMIDIControllerProcessEvent(owned.get()); });
}

// The assignments must be in place before the ranges are read, because MakeData2Table skips slots
// without a widget. If either argument is null the table stays null, and ReceiveMIDI and
// EventNotify then return at once.
QLMIDIController::QLMIDIController(QLMIDIControllerPostFunc post, QLApp* app) : m_app(app), m_post(post) {
    if (post != nullptr && app != nullptr) {
        m_table = std::make_unique<QLMIDIWgtDataTable>();
        m_table->InitTable();
        m_table->MakeData2Table(app);
    }
}

QLMIDIController::~QLMIDIController() {
    // The reader thread may be inside our callback: this waits for it and stops later calls.
    if (m_midi_in != nullptr) {
        m_midi_in->ReleaseCallbackUser(this);
    }
}

void QLMIDIController::AttachQLAppNotification() {
    // Unlike shared_from_this, this yields an empty pointer instead of throwing when no shared
    // pointer owns the object. That is also the case inside the constructor, so attaching has to
    // wait until make_shared has returned.
    const std::shared_ptr<QLMIDIController> self = weak_from_this().lock();
    if (m_app == nullptr || !self) {
        return;
    }
    m_app->Attach(std::static_pointer_cast<void>(self), qlapp_notify);
}

bool QLMIDIController::AttachMIDIDevice(QLMIDIINDevice* input, QLMIDIOUTDevice* output) {
    if (input == nullptr || output == nullptr) {
        return false;
    }
    // A replaced input would otherwise go on calling this controller, and the destructor releases
    // just the input stored last.
    if (m_midi_in != nullptr && m_midi_in != input) {
        m_midi_in->ReleaseCallbackUser(this);
    }
    m_midi_in = input;
    m_midi_out = output;
    input->SetCallbackFunc(this, midi_in_device_callback);
    return true;
}

void QLMIDIController::midi_in_device_callback(void* user, const QLMIDI_EVENT& event) {
    if (user != nullptr) {
        static_cast<QLMIDIController*>(user)->ReceiveMIDI(event);
    }
}

void QLMIDIController::qlapp_notify(void* owner, int widget_id, int panel_id) {
    if (owner != nullptr) {
        static_cast<QLMIDIController*>(owner)->EventNotify(widget_id, panel_id);
    }
}

void QLMIDIController::ReceiveMIDI(const QLMIDI_EVENT& event) {
    // Accepts complete control changes only. The bytes B2 07 40 mean channel 2, controller 7,
    // value 64, which leads to slot A of row 2 and so to widget 6 on panel 4.
    if (!m_table || m_post == nullptr || event.kind != 0 || event.length != 3 ||
        (event.data[0] & 0xF0) != 0xB0) {
        return;
    }
    const int channel = event.data[0] & 0x0F;
    const int slot = slotOfController(channel, event.data[1]);
    if (slot < 0) {
        return;
    }
    const int value = event.data[2];
    const std::uint32_t base = kSlotBase[slot];
    // Stored before the event is posted, so the value is already there when the widget's change
    // comes back through EventNotify.
    if (!m_table->SetCheckValue(channel, base, value)) {
        return;  // above 127
    }
    const std::uint32_t widget_id = m_table->GetValue(channel, base + kWidgetIdOffset);
    // A controller can have a slot but no widget on this channel, such as controller 10 on channel
    // 13.
    if (widget_id == 0 || widget_id == QLMIDIWgtDataTable::kInvalid) {
        return;
    }
    const std::uint32_t widget_value = m_table->GetValue(channel, base + kCcToWgtOffset, value);
    if (widget_value == QLMIDIWgtDataTable::kInvalid) {
        return;
    }
    // Each message travels as its own event, so a burst is applied in order.
    auto* posted = new QLMIDIControllerEvent;
    // A weak reference keeps queued events from prolonging the controller's life.
    posted->controller = weak_from_this();
    posted->widget_id = widget_id;
    posted->panel_id = m_table->GetValue(channel, base + kPanelIdOffset);
    posted->value = static_cast<std::int32_t>(widget_value);
    m_post(posted);
}

// The reverse of the assignments in QLMIDIWgtDataTable::InitTable; the two must be changed
// together. Widget 7 on panel 5 gives channel 3 and controller 10, and row 3 there holds panel 5
// in slot B.
QLMIDIController::Mapping QLMIDIController::ConvertWgtidMbr(int widget_id, int panel_id) {
    if (panel_id >= 2 && panel_id <= 13) {
        if (widget_id == 6) {
            return {SlotKind::kLinear, panel_id - 2, kControllerVolume};
        }
        if (widget_id == 7) {
            return {SlotKind::kCentred, panel_id - 2, kControllerPan};
        }
        return {};
    }
    if (panel_id != 0) {
        return {};
    }
    switch (widget_id) {
        case 6:
            return {SlotKind::kLinear, 12, kControllerVolume};
        case 67:
            // Shares channel 12 with widget 6 and differs from it by controller alone.
            return {SlotKind::kLinear, 12, kControllerEffect};
        case 65:
            return {SlotKind::kLinear, 13, kControllerVolume};
        case 9:
            return {SlotKind::kLinear, 14, kControllerVolume};
        case 20:
            return {SlotKind::kLinear, 15, kControllerVolume};
        default:
            return {};
    }
}

void QLMIDIController::EventNotify(int widget_id, int panel_id) {
    VELTRANO_ASSERT_MAIN_THREAD();
    const Mapping mapping = ConvertWgtidMbr(widget_id, panel_id);
    // Unmapped widgets must leave here, since their channel and controller are -1 and would give
    // no valid slot below.
    if (mapping.kind == SlotKind::kNone || !m_table || m_app == nullptr) {
        return;
    }
    // Needs no check for -1, because each mapping ConvertWgtidMbr returns uses a controller that
    // has a slot on its channel.
    const int slot = slotOfController(mapping.channel, mapping.controller);
    const std::uint32_t base = kSlotBase[slot];
    const int value = m_app->Target(widget_id, panel_id, "")->Value();
    const std::uint32_t cc = m_table->GetValue(mapping.channel, base + kWgtToCcOffset, value);
    if (cc == QLMIDIWgtDataTable::kInvalid) {
        return;
    }
    // A value that just came from the surface, or was sent already, does not go out again.
    if (cc == m_table->GetValue(mapping.channel, base + kReadLastOffset)) {
        return;
    }
    // Recorded even when no output is attached, so the stored value keeps following the widget.
    m_table->SetCheckValue(mapping.channel, base, static_cast<int>(cc));
    if (m_midi_out == nullptr) {
        return;
    }
    QLMIDI_EVENT event;
    event.kind = 0;
    event.data[0] = static_cast<std::uint8_t>(0xB0 | mapping.channel);
    event.data[1] = static_cast<std::uint8_t>(mapping.controller);
    event.data[2] = static_cast<std::uint8_t>(cc);
    event.length = 3;
    m_midi_out->OutputEvent(event);
}
