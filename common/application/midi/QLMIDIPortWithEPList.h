#pragma once

#include <IQLMIDIPort.h>
#include <platform_midi.h>

#include <vector>

/**
 * The common base of the MIDI input and output: the endpoint list and the dummy endpoint "--" that stands
 * for the choice of no device. The backend is chosen once, when the device is made (JACK when a server
 * answers, else the ALSA sequencer, else none: then the list is only "--"). Main thread only.
 */
class QLMIDIPortWithEPList : public IQLMIDIPort {
public:
    /** The endpoints of other clients, each with the key "id" holding its position, then "--". */
    const std::vector<QLMIDIEndPoint>& EndPointList() override;

    /** True when the endpoint's name is exactly "--". */
    static bool IsDummyEndpoint(const QLMIDIEndPoint& endpoint);

    const QLMIDIEndPoint& DummyEndpoint() const { return m_dummy; }
    PLATFORM_MIDI_BACKEND Backend() const { return m_backend; }

    ~QLMIDIPortWithEPList() override = default;
    QLMIDIPortWithEPList(const QLMIDIPortWithEPList&) = delete;
    QLMIDIPortWithEPList& operator=(const QLMIDIPortWithEPList&) = delete;
    QLMIDIPortWithEPList(QLMIDIPortWithEPList&&) = delete;
    QLMIDIPortWithEPList& operator=(QLMIDIPortWithEPList&&) = delete;

protected:
    /** `sources`: the input lists MIDI sources, the output destinations. */
    QLMIDIPortWithEPList(bool sources, PLATFORM_MIDI_BACKEND backend);

    /**
     * The platform endpoint at the position that `endpoint`'s "id" names, in the list as it is now. A
     * missing or non-numeric "id" names position 0; a negative one or one at or past the count names
     * none (false).
     */
    bool resolve(const QLMIDIEndPoint& endpoint, PLATFORM_MIDI_ENDPOINT* out) const;

    /** Makes the process-wide placeholder client when the backend needs one (once per process). */
    void ensurePlaceholderClient() const;

private:
    std::vector<PLATFORM_MIDI_ENDPOINT> platformList() const;

    bool m_sources;
    PLATFORM_MIDI_BACKEND m_backend;
    std::vector<QLMIDIEndPoint> m_list;
    QLMIDIEndPoint m_dummy{"--", {}};
};
