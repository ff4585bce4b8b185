#pragma once

#include "QLMIDIWgtDataTable.h"

#include <IQLMIDIPort.h>

#include <cstdint>
#include <memory>

class QLApp;
class QLMIDIController;
class QLMIDIINDevice;
class QLMIDIOUTDevice;

/** One control change to apply to a widget on the main queue. */
struct QLMIDIControllerEvent {
    std::weak_ptr<QLMIDIController> controller;  // an event for a controller that is gone does nothing
    std::uint32_t widget_id = 0;
    std::uint32_t panel_id = 0;
    std::int32_t value = -1;
};

/**
 * Hands one event to the main queue. It owns the event from the call on: it runs
 * `QLMIDIControllerProcessEvent` on it once, later, on the main thread, and deletes it (`delete`), or
 * deletes it unrun when the queue has shut down. Called on the MIDI reader thread.
 */
using QLMIDIControllerPostFunc = void (*)(QLMIDIControllerEvent* event);

/** Applies the event to its widget (its integer action) when its controller still exists. Main thread;
 *  the caller keeps ownership. */
void QLMIDIControllerProcessEvent(const QLMIDIControllerEvent* event);

/** A posting function over the process's current `VELTRANO::MainQueue`. */
void QLMIDIControllerPostToMainQueue(QLMIDIControllerEvent* event);

/**
 * Lets a MIDI control surface move the engine's level widgets and keeps it in step with them: control
 * changes from the input move widgets (applied on the main queue, one posted event per message, in
 * order), and every change of a mapped widget goes out on the output as the matching control change,
 * unless it equals the value last received or sent for it.
 *
 * Owned by a shared pointer (make it with std::make_shared); the engine holds it weakly. Main thread,
 * except `midi_in_device_callback`/`ReceiveMIDI` on the MIDI reader thread.
 */
class QLMIDIController final : public std::enable_shared_from_this<QLMIDIController> {
public:
    enum class SlotKind { kNone, kLinear, kCentred };
    struct Mapping {
        SlotKind kind = SlotKind::kNone;
        int channel = -1;
        int controller = -1;
    };

    /** Builds the table from the widgets' ranges when both are given. */
    QLMIDIController(QLMIDIControllerPostFunc post, QLApp* app);
    /** Lets go of the input's callback (when it is still ours) before the table goes. */
    ~QLMIDIController();
    QLMIDIController(const QLMIDIController&) = delete;
    QLMIDIController& operator=(const QLMIDIController&) = delete;
    QLMIDIController(QLMIDIController&&) = delete;
    QLMIDIController& operator=(QLMIDIController&&) = delete;

    /** Registers with the engine's widget notifications, with itself as (weakly held) owner. Does
     *  nothing without an engine or when not owned by a shared pointer. */
    void AttachQLAppNotification();
    /** Stores both devices and installs the input callback; false, changing nothing, when either is
     *  missing. The devices must outlive the controller or be detached by its end. */
    bool AttachMIDIDevice(QLMIDIINDevice* input, QLMIDIOUTDevice* output);

    /** The input device's callback: `ReceiveMIDI` on the controller in `user`. Reader thread. */
    static void midi_in_device_callback(void* user, const QLMIDI_EVENT& event);
    /** The engine's observer: `EventNotify` on the controller in `owner`. Main thread. */
    static void qlapp_notify(void* owner, int widget_id, int panel_id);

    /** A control change from the surface: posts its widget action. Reader thread. */
    void ReceiveMIDI(const QLMIDI_EVENT& event);
    /** A widget change of the engine: sends the matching control change when it is new. Main thread. */
    void EventNotify(int widget_id, int panel_id);
    /** The slot, channel and controller of a widget; kind none for unmapped widgets. */
    static Mapping ConvertWgtidMbr(int widget_id, int panel_id);

    /** The table; null when the controller was made without a posting function or an engine. */
    const QLMIDIWgtDataTable* Table() const { return m_table.get(); }
    QLApp* App() const { return m_app; }

private:
    QLApp* m_app;
    QLMIDIControllerPostFunc m_post;
    QLMIDIINDevice* m_midi_in = nullptr;
    QLMIDIOUTDevice* m_midi_out = nullptr;
    std::unique_ptr<QLMIDIWgtDataTable> m_table;
};
