#pragma once

#include "QLMIDIPortWithEPList.h"

#include <memory>

/** Receives one message on the device's reader thread; the event lives only for the call. */
using QLMIDIINCallbackFunc = void (*)(void* user, const QLMIDI_EVENT& event);

/**
 * The MIDI input: lists the sources, opens one, and hands every short message from it to the callback
 * on a reader thread of its own. Messages of four or more bytes (several messages or system exclusive)
 * are dropped, and so are system real-time bytes (0xF8 and up) unless the port was opened with skipping
 * off. Everything but the callback runs on the main thread.
 */
class QLMIDIINDevice final : public QLMIDIPortWithEPList {
public:
    /** Chooses the backend now. */
    QLMIDIINDevice();
    explicit QLMIDIINDevice(PLATFORM_MIDI_BACKEND backend);
    /** Closes first. */
    ~QLMIDIINDevice() override;
    QLMIDIINDevice(const QLMIDIINDevice&) = delete;
    QLMIDIINDevice& operator=(const QLMIDIINDevice&) = delete;
    QLMIDIINDevice(QLMIDIINDevice&&) = delete;
    QLMIDIINDevice& operator=(QLMIDIINDevice&&) = delete;

    /** `Open(endpoint, true)`. */
    bool Open(const QLMIDIEndPoint& endpoint) override;
    /**
     * True when open. False, changing nothing, when already open, when the endpoint's position is not
     * in the list, or when the backend refuses; then nothing is held and the callback never runs for it.
     * The dummy endpoint opens without making anything.
     */
    bool Open(const QLMIDIEndPoint& endpoint, bool skip_realtime);
    /** When this returns the callback does not run any more for the closed source. */
    void Close() override;

    /**
     * A null function is ignored. Otherwise it replaces the callback and user pointer together, also
     * while open: when this returns the old callback is not running and does not run again.
     */
    void SetCallbackFunc(void* user, QLMIDIINCallbackFunc func);
    /** When `user` is the current user pointer: the callback becomes one that does nothing, with the
     *  same guarantee. For a user that goes away while the device stays open. */
    void ReleaseCallbackUser(const void* user);

    bool IsOpen() const { return m_is_open; }

private:
    struct InputRecord;
    void install(void* user, QLMIDIINCallbackFunc func);

    bool m_is_open = false;
    std::unique_ptr<InputRecord> m_input;
    QLMIDIINCallbackFunc m_callback;
    void* m_user = nullptr;
};
