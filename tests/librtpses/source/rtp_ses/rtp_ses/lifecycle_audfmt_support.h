#pragma once
/* The format-change tests' view: the "/rtpses/sauf" messages a plain room client exchanges with the
 * engine, and the engine's handshake state of the member in slot 0. */

#include "lifecycle_fixture.h"

#include <RTPSESUserMessage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrano_test {

/** One handshake message as its addressee received it. */
struct SaufMessage {
    std::string room_id;
    std::string from;
    std::string text;
    VELTRANO::RTPSESUserMessage::AudioFmtParams params;
};

/** The "/rtpses/sauf" messages among `events`, in arrival order; each must parse. */
inline std::vector<SaufMessage> sauf_messages(const std::vector<VELTRANO::RoomEventObject>& events) {
    std::vector<SaufMessage> out;
    for (const VELTRANO::RoomEventObject& event : events) {
        const VELTRANO::roomUserMessage& message = event.userMessage;
        if (message.label != VELTRANO::RTPSESUserMessage::kAudioFmtLabel) {
            continue;
        }
        SaufMessage parsed{message.roomId, message.clientId, message.message, {}};
        EXPECT_TRUE(parsed.params.setParamFromUserMessage(message.message)) << message.message;
        out.push_back(parsed);
    }
    return out;
}

/** A handshake step as JSON text. */
inline std::string sauf_text(uint32_t transaction_id, VELTRANO::RTPSESUserMessage::AUDFMTOPCODE opcode,
                             const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec) {
    VELTRANO::RTPSESUserMessage::AudioFmtParams params;
    params.bit = fmt.bits;
    params.ch = fmt.channels;
    params.freq = fmt.rate;
    params.codecType = static_cast<uint8_t>(codec);
    params.transactionId = transaction_id;
    params.opcode = opcode;
    std::string text;
    EXPECT_TRUE(params.getUserMessage(text));
    return text;
}

/** The engine joined, "client-peer" in the room and in slot 0 with running audio. */
class AudfmtPeerFixture : public LifecycleFixture {
protected:
    void joinAndPlacePeer() {
        joinOwnRoom();
        peerEnters();
        placeAudioMember(0, kPeerClient);
        ASSERT_TRUE(audioRuns());
    }

    /** The peer sends one step to the engine; returns once the engine has handled it and its answer
     *  arrived. */
    void peerSends(uint32_t transaction_id, VELTRANO::RTPSESUserMessage::AUDFMTOPCODE opcode,
                   const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec) {
        peerSendsText(sauf_text(transaction_id, opcode, fmt, codec));
    }
    void peerSendsText(const std::string& text) {
        const VELTRANO::roomUserMessage message{kRoom, kOwnClient,
                                                VELTRANO::RTPSESUserMessage::kAudioFmtLabel, text};
        ASSERT_TRUE(m_peer->sendUserMessage(message));
        settle();
        settle(); /* the engine's answer has been delivered too */
    }

    /** What the engine sent the peer so far. */
    std::vector<SaufMessage> peerMessages() {
        return sauf_messages(m_peer_recorder->ofKind(VELTRANO::RoomEventKind::userMessageReceived));
    }

    SETAUDFMT_CTX safState(uint32_t slot = 0) {
        return onEngine([slot](RTP_SES_OBJ* obj) { return obj->remote[slot].saf; });
    }

    /** The member's audio session receives and sends. */
    bool audioRuns(uint32_t slot = 0) {
        return onEngine([slot](RTP_SES_OBJ* obj) {
            const rtp_aud_obj& aud = obj->remote[slot].aud;
            return aud.receiving.load() != 0 && aud.sending.load() != 0;
        });
    }

    struct SlotFormats {
        RTP_AUD_FMT send;
        RTP_AUD_FMT recv;
        RTP_SES_CODEC codec;
    };
    SlotFormats slotFormats(uint32_t slot = 0) {
        return onEngine([slot](RTP_SES_OBJ* obj) {
            return SlotFormats{obj->dev.peer[slot].send_fmt, obj->dev.peer[slot].recv_fmt,
                               obj->remote[slot].codec};
        });
    }

    std::vector<AudfmtReports::Report> reports() { return m_audfmt.of(&m_callbacks); }
};

}  // namespace veltrano_test
