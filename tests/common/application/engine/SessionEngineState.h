#pragma once

// What an engine's session-engine instance stored, read on the session engine's own thread: the level
// bytes the faders sent and the limiters' bypass flags.

#include <rtp_ses.h>
#include <rtp_ses_engine_internal.h>
#include <rtp_ses_obj_internal.h>

#include <cstdint>
#include <optional>
#include <string>

namespace engine_test {

struct StoredLevels {
    std::uint8_t capture = 0;
    std::uint8_t player = 0;
    std::uint8_t monitor = 0;
    std::uint8_t master = 0;
    std::uint8_t reverb = 0;
    /** The level of the member asked for; empty when no slot holds it. */
    std::optional<std::uint8_t> member;
    std::uint8_t bypass_main_out_limiter = 0;
    std::uint8_t bypass_input_limiter = 0;
};

/** The instance's stored levels (with the slot of `member_client_id`, if any); empty when the call fails. */
inline std::optional<StoredLevels> readStoredLevels(RTP_SES_CTX* context,
                                                    const std::string& member_client_id = std::string()) {
    struct Query {
        std::string client_id;
        StoredLevels levels;
    } query{member_client_id, {}};
    const auto read = [](RTP_SES_OBJ* obj, void* prm) -> std::uint32_t {
        auto& q = *static_cast<Query*>(prm);
        const RTP_SES_DEV_OBJ& dev = obj->dev;
        q.levels.capture = dev.vol_capture;
        q.levels.player = dev.vol_player;
        q.levels.monitor = dev.vol_monitor;
        q.levels.master = dev.vol_master;
        q.levels.reverb = dev.reverb_amount;
        q.levels.bypass_main_out_limiter = dev.bypass_render_limiter;
        q.levels.bypass_input_limiter = dev.bypass_capture_limiter;
        for (std::size_t slot = 0; slot < obj->remote.size() && slot < RTP_SES_DEV_PEER_NUM; ++slot) {
            if (!q.client_id.empty() && obj->remote[slot].member.clientId() == q.client_id) {
                q.levels.member = dev.vol_member[slot];
            }
        }
        return RTP_SES_OK;
    };
    if (rtp_ses_do_api(context, read, &query, false, "test read of levels") != RTP_SES_OK) {
        return std::nullopt;
    }
    return query.levels;
}

}  // namespace engine_test
