#pragma once

// One member of the loopback room: its engine instance, account and room client, and what the engine
// reported to it.

#include <member_reports.h>
#include <rtp_ses.h>

#include <TestAccount.h>
#include <TestRoomService.h>

#include <memory>
#include <string>

namespace VELTRANO::Loopback {

using MemberWiring::MemberReports;

struct LoopbackMember {
    std::string name;  // "member 1"
    std::string client_id;
    std::string user_id;
    std::shared_ptr<TestRoom::TestAccount> account;
    std::shared_ptr<IVTRoom> room;
    RTP_SES_CTX handle{};
    MemberReports reports;
};

}  // namespace VELTRANO::Loopback
