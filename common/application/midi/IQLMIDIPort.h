#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** The key of `QLMIDIEndPoint::keys` that holds the endpoint's position in the device's list. */
inline constexpr const char* kIdStr = "id";

/** One selectable MIDI device: its display name ("client:port") and its keys. */
struct QLMIDIEndPoint {
    std::string name;
    std::map<std::string, std::string> keys;
};

/** One MIDI message. Only short messages (kind 0) are made and sent. */
struct QLMIDI_EVENT {
    std::uint32_t kind = 0;
    std::uint8_t data[3] = {0, 0, 0};     // status byte and up to two data bytes
    std::uint32_t length = 0;             // bytes of `data` in use
    std::vector<std::uint8_t> long_data;  // always empty
};

/**
 * A MIDI input or output as the engine holds it: list the endpoints, open the one the user chose, close.
 * Main thread only.
 */
class IQLMIDIPort {
public:
    /** Opens `endpoint` (one of `EndPointList`); true when open. Fails on an open port. */
    virtual bool Open(const QLMIDIEndPoint& endpoint) = 0;
    /** Returns to closed; does nothing on a closed port. */
    virtual void Close() = 0;
    /** The endpoints now present, the entry "--" (no device) always last. Rebuilt by every call; the
     *  reference stays valid until the next call or the port's end. */
    virtual const std::vector<QLMIDIEndPoint>& EndPointList() = 0;
    virtual ~IQLMIDIPort() = default;

protected:
    IQLMIDIPort() = default;
    IQLMIDIPort(const IQLMIDIPort&) = default;
    IQLMIDIPort& operator=(const IQLMIDIPort&) = default;
    IQLMIDIPort(IQLMIDIPort&&) = default;
    IQLMIDIPort& operator=(IQLMIDIPort&&) = default;
};
