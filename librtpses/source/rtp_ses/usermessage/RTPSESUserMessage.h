#pragma once

// Control messages the session engine exchanges with room members while audio flows: a step of the
// audio-format change handshake and the receive-buffer size announcement. Each travels as a room user
// message whose label names the record and whose text is the record's JSON object.

#include <cstdint>
#include <string>

namespace VELTRANO::RTPSESUserMessage {

/** Label of a message carrying AudioFmtParams. */
inline constexpr const char* kAudioFmtLabel = "/rtpses/sauf";
/** Label of a message carrying RecvBufSizeParams. */
inline constexpr const char* kRecvBufSizeLabel = "/rtpses/rcbf";

/** Steps of the audio-format change handshake (signed 32-bit on the wire; a peer may send others). */
enum class AUDFMTOPCODE : int32_t {
    request = 0,
    accept = 1,
    reject = 2,
    confirm = 3,
    applied = 4,
};

/** A record that travels as one JSON object. Not locked: one thread at a time uses a record. */
class Params {
public:
    virtual ~Params() = default;

    /** Sets `out` to "{}", then to the record's JSON object; true on success. A serialiser failure
     *  returns false and leaves "{}". Never throws. */
    virtual bool getUserMessage(std::string& out) const = 0;

    /** Reads every member of the record by name from `json`, one JSON object which only white space may
     *  follow (other members are ignored), and stores them all at once. False on a parse error, missing
     *  member, wrong type or number out of range; the record is then unchanged. Never throws. */
    virtual bool setParamFromUserMessage(const std::string& json) = 0;

protected:
    Params() = default;
    Params(const Params&) = default;
    Params& operator=(const Params&) = default;
    Params(Params&&) = default;
    Params& operator=(Params&&) = default;
};

/** One step of the audio-format change handshake: label "/rtpses/sauf". */
class AudioFmtParams final : public Params {
public:
    AudioFmtParams() = default;
    ~AudioFmtParams() override = default;
    AudioFmtParams(const AudioFmtParams&) = default;
    AudioFmtParams& operator=(const AudioFmtParams&) = default;
    AudioFmtParams(AudioFmtParams&&) = default;
    AudioFmtParams& operator=(AudioFmtParams&&) = default;

    /** {"bit", "ch", "freq", "codecType", "transactionId", "opcode"} in this order. */
    bool getUserMessage(std::string& out) const override;
    /** "bit" and "codecType" take any integer 0 .. 4294967295 and keep its low 8 bits. */
    bool setParamFromUserMessage(const std::string& json) override;

    uint8_t bit = 0;             // bits per sample
    uint32_t ch = 0;             // channels
    uint32_t freq = 0;           // sampling rate, Hz
    uint8_t codecType = 0;       // RTP_SES_CODEC
    uint32_t transactionId = 0;  // one handshake; never 0 when the engine starts one
    AUDFMTOPCODE opcode = AUDFMTOPCODE::request;
};

/** The receive-buffer size the sender applies to the addressee's stream: label "/rtpses/rcbf". */
class RecvBufSizeParams final : public Params {
public:
    RecvBufSizeParams() = default;
    ~RecvBufSizeParams() override = default;
    RecvBufSizeParams(const RecvBufSizeParams&) = default;
    RecvBufSizeParams& operator=(const RecvBufSizeParams&) = default;
    RecvBufSizeParams(RecvBufSizeParams&&) = default;
    RecvBufSizeParams& operator=(RecvBufSizeParams&&) = default;

    /** {"currentRecvBufSize"}. */
    bool getUserMessage(std::string& out) const override;
    bool setParamFromUserMessage(const std::string& json) override;

    uint32_t currentRecvBufSize = 0;
};

}  // namespace VELTRANO::RTPSESUserMessage
