#pragma once

#include "QLMIDIPortWithEPList.h"

#include <memory>

/**
 * The MIDI output: lists the destinations, opens one, and sends queued messages from a sender thread of
 * its own. Each open output has its own private queue and wake-up (nothing is named, so two outputs or
 * two processes never share it). Main thread only.
 */
class QLMIDIOUTDevice final : public QLMIDIPortWithEPList {
public:
    /** Chooses the backend now. */
    QLMIDIOUTDevice();
    explicit QLMIDIOUTDevice(PLATFORM_MIDI_BACKEND backend);
    /** Closes first. */
    ~QLMIDIOUTDevice() override;
    QLMIDIOUTDevice(const QLMIDIOUTDevice&) = delete;
    QLMIDIOUTDevice& operator=(const QLMIDIOUTDevice&) = delete;
    QLMIDIOUTDevice(QLMIDIOUTDevice&&) = delete;
    QLMIDIOUTDevice& operator=(QLMIDIOUTDevice&&) = delete;

    /**
     * True when open. False, changing nothing, when already open, when the endpoint's position is not in
     * the list, or when the backend refuses (then nothing is held). The dummy endpoint opens without
     * making anything.
     */
    bool Open(const QLMIDIEndPoint& endpoint) override;
    /** Stops the sender thread (it has ended when this returns), drops what is still queued, closes. */
    void Close() override;

    /**
     * Queues a copy of `event` for the sender thread; true when queued. False when closed, open on the
     * dummy endpoint, or for an event that is no short message of 1 to 3 bytes. A failed send is not
     * reported.
     */
    bool OutputEvent(const QLMIDI_EVENT& event);

    bool IsOpen() const { return m_is_open; }

private:
    struct QLMIDIOUTDepInfo;

    bool m_is_open = false;
    std::unique_ptr<QLMIDIOUTDepInfo> m_sender;
};
