/*
 * Wraps SRTP_OBJ in plain functions that check for null pointers and turn exceptions into return
 * codes. A context made by srtp_create belongs to the caller until srtp_delete; the four packet
 * functions in between forward to the method of the matching direction and protocol.
 */
#include "rtp_srtp.h"

#include "srtp_obj_internal.h"

#include <exception>

namespace rtp_srtp {

namespace {

// Success and failure are coded differently here: srtp_create and srtp_delete return 0 for
// success, while the packet functions return 0 for failure and a length otherwise.
constexpr uint32_t kCreateFailed = 0xFFFFFFFFU;

// Botan reports trouble by exception; none may leave this module.
template <typename Operation>
uint32_t guarded(Operation&& operation) {
    try {
        // The operation's length passes through unchanged; an exception becomes 0, the same value
        // the methods return for a refused packet.
        return operation();
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

uint32_t srtp_init() {
    return 0;
}

uint32_t srtp_deinit() {
    return 0;
}

uint32_t srtp_create(SRTP_OBJ** context, const RTP_SRTP_INFO* info) {
    if (context == nullptr || info == nullptr) {
        return kCreateFailed;
    }
    try {
        // The unique_ptr frees a half-built context if key set-up throws; release() hands
        // ownership to the caller only once everything has succeeded.
        std::unique_ptr<SRTP_OBJ> made = SRTP_OBJ::create(*info);
        if (!made) {
            return kCreateFailed;
        }
        *context = made.release();
        return 0;
    } catch (const std::exception&) {
        return kCreateFailed;
    }
}

uint32_t srtp_delete(SRTP_OBJ* context) {
    if (context == nullptr) {
        return kCreateFailed;
    }
    delete context;
    return 0;
}

uint32_t srtp_encrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length, uint32_t capacity) {
    if (context == nullptr || packet == nullptr) {
        return 0;
    }
    return guarded([&] { return context->encryptSendRtp(packet, length, capacity); });
}

uint32_t srtcp_encrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length, uint32_t capacity) {
    if (context == nullptr || packet == nullptr) {
        return 0;
    }
    return guarded([&] { return context->encryptSendRtcp(packet, length, capacity); });
}

uint32_t srtp_decrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length) {
    if (context == nullptr || packet == nullptr) {
        return 0;
    }
    return guarded([&] { return context->decryptRecvRtp(packet, length); });
}

uint32_t srtcp_decrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length) {
    if (context == nullptr || packet == nullptr) {
        return 0;
    }
    return guarded([&] { return context->decryptRecvRtcp(packet, length); });
}

}  // namespace rtp_srtp
