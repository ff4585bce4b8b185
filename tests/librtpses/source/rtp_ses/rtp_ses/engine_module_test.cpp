#include "engine_test_support.h"

#include <IVTUDPPortKeeper.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using veltrano_test::EngineBlocker;
using veltrano_test::on_engine;
using veltrano_test::wait_until;

uint32_t answer_42(RTP_SES_OBJ*, void*) {
    return 42;
}

uint32_t count_and_answer_7(RTP_SES_OBJ*, void* prm) {
    static_cast<std::atomic<int>*>(prm)->fetch_add(1);
    return 7;
}

using RtpSesEngineTest = veltrano_test::EngineFixture;

TEST(RtpSesEngineModuleTest, EndBeforeInitIsRefused) {
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_ERR_NOT_RUNNING);
    RTP_SES_CTX handle{};
    EXPECT_EQ(rtp_ses_SetupInstance(&handle, {nullptr, nullptr}), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_EQ(rtp_ses_CleanInstance(&handle), RTP_SES_ERR_NOT_RUNNING);
}

TEST(RtpSesEngineModuleTest, InitEndInitWorksAndSecondInitIsRefused) {
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_InitModule(), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_ERR_NOT_RUNNING);
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    RTP_SES_CTX handle{};
    EXPECT_EQ(rtp_ses_SetupInstance(&handle, {nullptr, nullptr}), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_do_api(&handle, answer_42, nullptr, false), 42u);
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    EXPECT_EQ(handle.self, nullptr) << "stopping the module releases bound instances";
    EXPECT_EQ(handle.instance, nullptr);
}

bool g_first_started = false;
bool g_first_ended = false;
bool start_first() {
    return g_first_started = true;
}
void end_first() {
    g_first_ended = true;
}
bool start_failing() {
    return false;
}
bool start_throwing() {
    throw std::runtime_error("start exploded");
}

TEST(RtpSesEngineModuleTest, FailedStartEndsWhatStartedAndLeavesModuleStopped) {
    for (bool (*failing)() : {start_failing, start_throwing}) {
        g_first_started = g_first_ended = false;
        const RTP_SES_MODULE_ENTRY list[] = {
            {"first", start_first, end_first}, {"failing", failing, end_first}, {nullptr, nullptr, nullptr}};
        rtp_ses_test_SetModuleList(list);
        EXPECT_EQ(rtp_ses_InitModule(), RTP_SES_ERR_NOT_RUNNING);
        EXPECT_TRUE(g_first_started);
        EXPECT_TRUE(g_first_ended);
        EXPECT_EQ(rtp_ses_mod_state(), RTP_SES_MOD_NONE);
        rtp_ses_test_SetModuleList(nullptr);
    }
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
}

TEST_F(RtpSesEngineTest, InstancesAreLimitedToTwoAndHandlesAreChecked) {
    RTP_SES_CTX second{};
    RTP_SES_CTX third{};
    EXPECT_EQ(rtp_ses_SetupInstance(nullptr, {nullptr, nullptr}), RTP_SES_ERR_BADPARAM);
    ASSERT_EQ(rtp_ses_SetupInstance(&second, {nullptr, nullptr}), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetupInstance(&third, {nullptr, nullptr}), RTP_SES_ERR_NORESOURCE);
    EXPECT_EQ(rtp_ses_SetupInstance(&second, {nullptr, nullptr}), RTP_SES_ERR_STATE);
    EXPECT_NE(second.instance, m_handle.instance);

    ASSERT_EQ(rtp_ses_CleanInstance(&second), RTP_SES_OK);
    EXPECT_EQ(second.self, nullptr);
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_EQ(rtp_ses_CleanInstance(&second), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetupInstance(&third, {nullptr, nullptr}), RTP_SES_OK)
        << "the released instance is free";
    EXPECT_EQ(rtp_ses_SetupInstance(&second, {nullptr, nullptr}), RTP_SES_ERR_NORESOURCE);
    /* A handle must outlive its binding: release it before it goes out of scope. */
    EXPECT_EQ(rtp_ses_CleanInstance(&third), RTP_SES_OK);
}

TEST_F(RtpSesEngineTest, HandleWithWrongSelfIsRefusedBeforeTheEngine) {
    std::atomic<int> reached{0};
    RTP_SES_CTX copy = m_handle; /* self still points at the original */
    EXPECT_EQ(rtp_ses_do_api(&copy, count_and_answer_7, &reached, false), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_CleanInstance(&copy), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_do_api(nullptr, count_and_answer_7, &reached, false), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(reached.load(), 0);
    EXPECT_EQ(rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, false), 7u);
    EXPECT_EQ(reached.load(), 1);
}

TEST_F(RtpSesEngineTest, HandleWhoseInstanceBelongsToAnotherIsAnsweredByTheEngine) {
    std::atomic<int> reached{0};
    RTP_SES_CTX impostor = m_handle;
    impostor.self = &impostor; /* looks bound, but the instance is bound to m_handle */
    EXPECT_EQ(rtp_ses_do_api(&impostor, count_and_answer_7, &reached, false), RTP_SES_ERR_STATE);
    EXPECT_EQ(reached.load(), 0);
}

TEST_F(RtpSesEngineTest, RestrictedCallsLeaveTheUpperSlotsToOthers) {
    std::atomic<int> reached{0};
    EngineBlocker blocker(&m_handle, true); /* slot 0 */
    ASSERT_TRUE(blocker.entered());
    std::vector<std::thread> callers;
    std::vector<uint32_t> results(RTP_SES_API_SLOTS, 0);
    auto call = [&](size_t index, bool restricted) {
        callers.emplace_back([&, index, restricted] {
            results[index] = rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, restricted);
        });
    };
    for (size_t i = 0; i < RTP_SES_API_RESTRICTED_LIMIT; ++i) {
        call(i, true);
    }
    ASSERT_TRUE(wait_until([] { return rtp_ses_api_busy_slots() == RTP_SES_API_RESTRICTED_LIMIT + 1; }));
    EXPECT_EQ(rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, true), RTP_SES_ERR_NORESOURCE)
        << "65 restricted calls outstanding";
    const size_t unrestricted = RTP_SES_API_SLOTS - RTP_SES_API_RESTRICTED_LIMIT - 1;
    for (size_t i = 0; i < unrestricted; ++i) {
        call(RTP_SES_API_RESTRICTED_LIMIT + i, false);
    }
    ASSERT_TRUE(wait_until([] { return rtp_ses_api_busy_slots() == RTP_SES_API_SLOTS; }));
    EXPECT_EQ(rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, true), RTP_SES_ERR_NORESOURCE);
    EXPECT_EQ(rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, false), RTP_SES_ERR_NORESOURCE);
    EXPECT_EQ(reached.load(), 0);

    EXPECT_EQ(blocker.join(), RTP_SES_OK);
    for (std::thread& caller : callers) {
        caller.join();
    }
    for (size_t i = 0; i < callers.size(); ++i) {
        EXPECT_EQ(results[i], 7u) << "call " << i;
    }
    EXPECT_EQ(reached.load(), static_cast<int>(callers.size()));
    EXPECT_EQ(rtp_ses_api_busy_slots(), 0u);
}

TEST_F(RtpSesEngineTest, CallsQueuedBeforeEndStillGetTheirResults) {
    std::atomic<int> reached{0};
    auto blocker = std::make_unique<EngineBlocker>(&m_handle);
    ASSERT_TRUE(blocker->entered());
    constexpr int kQueued = 3;
    std::vector<uint32_t> results(kQueued, 0);
    std::vector<std::thread> callers;
    for (int i = 0; i < kQueued; ++i) {
        callers.emplace_back(
            [&, i] { results[i] = rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, false); });
    }
    ASSERT_TRUE(wait_until([] { return rtp_ses_queued_messages() == kQueued; }));
    uint32_t end_result = 0xDEADu;
    std::thread stopper([&] { end_result = rtp_ses_EndModule(); });
    ASSERT_TRUE(wait_until([] { return rtp_ses_queued_messages() == kQueued + 1; })) << "quit queued last";
    EXPECT_EQ(rtp_ses_do_api(&m_handle, count_and_answer_7, &reached, false), RTP_SES_ERR_NOT_RUNNING)
        << "calls after the stop began are refused";
    EXPECT_EQ(blocker->join(), RTP_SES_OK);
    for (std::thread& caller : callers) {
        caller.join();
    }
    stopper.join();
    EXPECT_EQ(end_result, RTP_SES_OK);
    EXPECT_EQ(results, std::vector<uint32_t>(kQueued, 7u));
    EXPECT_EQ(reached.load(), kQueued);
}

struct ReleaseProbe {
    bool ended = false;
    bool instances_free_at_end = false;
};
ReleaseProbe g_release_probe;
bool probe_start() {
    return true;
}
void probe_end() {
    g_release_probe.ended = true;
    g_release_probe.instances_free_at_end =
        rtp_ses_instance(0)->ctx.load() == nullptr && rtp_ses_instance(1)->ctx.load() == nullptr;
}

TEST(RtpSesEngineShutdownTest, BoundInstancesAreReleasedBeforeLowerModulesEnd) {
    const RTP_SES_MODULE_ENTRY list[] = {{"probe", probe_start, probe_end}, {nullptr, nullptr, nullptr}};
    rtp_ses_test_SetModuleList(list);
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    RTP_SES_CTX first{};
    RTP_SES_CTX second{};
    ASSERT_EQ(rtp_ses_SetupInstance(&first, {nullptr, nullptr}), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_SetupInstance(&second, {nullptr, nullptr}), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    rtp_ses_test_SetModuleList(nullptr);
    EXPECT_TRUE(g_release_probe.ended);
    EXPECT_TRUE(g_release_probe.instances_free_at_end);
    EXPECT_EQ(first.self, nullptr);
    EXPECT_EQ(second.instance, nullptr);
}

uint32_t call_back_into_engine(RTP_SES_OBJ* obj, void*) {
    /* As a callback would: the engine thread calling a marshalled operation on itself. */
    RTP_SES_CTX* handle = obj->ctx.load();
    const uint32_t nested = rtp_ses_do_api(handle, answer_42, nullptr, false);
    const uint32_t clean = rtp_ses_CleanInstance(handle);
    const uint32_t end = rtp_ses_EndModule();
    RTP_SES_CTX other{};
    const uint32_t setup = rtp_ses_SetupInstance(&other, {nullptr, nullptr});
    return nested == RTP_SES_ERR_STATE && clean == RTP_SES_ERR_STATE && end == RTP_SES_ERR_NOT_RUNNING &&
                   setup == RTP_SES_ERR_STATE
               ? 1
               : 0;
}

TEST_F(RtpSesEngineTest, CallFromTheEngineThreadFailsAtOnce) {
    EXPECT_EQ(rtp_ses_do_api(&m_handle, call_back_into_engine, nullptr, false), 1u);
    EXPECT_EQ(rtp_ses_do_api(&m_handle, answer_42, nullptr, false), 42u) << "the engine still runs";
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES call from the engine thread refused"}));
}

uint32_t throw_runtime_error(RTP_SES_OBJ*, void*) {
    throw std::runtime_error("boom");
}
uint32_t throw_other(RTP_SES_OBJ*, void*) {
    throw 17;
}

TEST_F(RtpSesEngineTest, HandlerExceptionIsLoggedAndTheEngineGoesOn) {
    EXPECT_EQ(rtp_ses_do_api(&m_handle, throw_runtime_error, nullptr, false, "thrower"), RTP_SES_ERR_FAILED);
    EXPECT_EQ(rtp_ses_do_api(&m_handle, throw_other, nullptr, false), RTP_SES_ERR_FAILED);
    EXPECT_EQ(rtp_ses_do_api(&m_handle, answer_42, nullptr, false), 42u);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES handler failed", "kind:thrower", "what:boom"}));
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES handler failed", "what:unknown exception"}));
}

TEST_F(RtpSesEngineTest, CleanInstanceLeavesTheRoomAndGivesUpKeptPorts) {
    const RTP_SES_ENDPOINT_PAIR pair = veltrano_test::loopback_pair();
    auto keeper = VELTRANO::IVTUDPPortKeeper::getSingletonInstance();
    ASSERT_TRUE(keeper->addUdpPortSet(pair.local, pair.remote));
    RTP_SES_OBJ* obj = m_handle.instance;
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* o) {
                            o->room_id = "room-c";
                            o->join_id = 9;
                            o->time_limited = 1;
                            o->sig[3].active = 1;
                        }),
              RTP_SES_OK);
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    EXPECT_FALSE(keeper->delUdpPortSet(pair.local, pair.remote)) << "the leave reset the port keeper";
    EXPECT_TRUE(obj->room_id.empty());
    EXPECT_EQ(obj->join_id, 0);
    EXPECT_EQ(obj->cooldown_ms, 5000) << "a time-limited join left by a release starts the cool-down";
    EXPECT_EQ(obj->sig[3].active, 0);
    EXPECT_EQ(obj->ctx.load(), nullptr);
}

TEST_F(RtpSesEngineTest, ReleaseWipesThePassword) {
    const char* kept = nullptr;
    size_t length = 0;
    ASSERT_EQ(on_engine(&m_handle,
                        [&](RTP_SES_OBJ* obj) {
                            obj->password = "a room password long enough to live on the heap";
                            kept = obj->password.data();
                            length = obj->password.size();
                        }),
              RTP_SES_OK);
    RTP_SES_OBJ* obj = m_handle.instance;
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    EXPECT_TRUE(obj->password.empty());
    EXPECT_EQ(obj->password.data(), kept) << "the wiped buffer is kept, not handed back unwiped";
    for (size_t i = 0; i < length; ++i) {
        EXPECT_EQ(kept[i], '\0') << "byte " << i;
    }
}

}  // namespace
