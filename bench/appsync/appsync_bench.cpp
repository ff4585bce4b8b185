// Room service client speed: HTTPS requests per second to the local room service with and without
// connection reuse, and making and reading the body of a ten-member EnterRoom exchange.

#include <AppSyncDocuments.h>
#include <AppSyncJson.h>
#include <AppSyncReaders.h>
#include <VTAppSyncHttpClient.h>
#include <VTAppSyncRequests.h>
#include <qlt_http.h>

#include <DeploymentParams.h>
#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

using namespace VELTRANO;
using namespace VELTRANO::AppSync;

namespace {

const std::string kToken = "tok-bench";

struct Service {
    // The steps build on each other: the CA works in the folder, the room service needs the
    // certificate that the CA issues, and the deployment file names the CA's path. The token and
    // room registered here are the ones the request benchmark sends.
    Service() : folder("appsync-bench") {
        ca = std::make_unique<veltrano::test::TestCa>(folder.path().string());
        process = std::make_unique<veltrano::test::RoomServiceProcess>(ca->issue("localhost", {"127.0.0.1"}));
        process->setControlTrust(ca->certPath());
        process->control("addToken", R"({"token":")" + kToken + R"(","userId":"u"})");
        process->control("addRoom", R"({"roomId":"bench-room","ownerUserId":"u"})");
        const std::string path = folder.file("deployment.json");
        std::ofstream(path) << R"({"trusted_CAs":")" << ca->certPath() << R"("})";
        qlconstparam::setDeploymentFile(path);
    }
    // Members are destroyed in reverse order, so the process goes first, then the CA, and the
    // folder outlives both.
    veltrano_test::TempFolder folder;
    std::unique_ptr<veltrano::test::TestCa> ca;
    std::unique_ptr<veltrano::test::RoomServiceProcess> process;
};

// Built on first use and then shared by later runs, so a run filtered to the body benchmarks never
// starts a room service.
Service& service() {
    static Service instance;
    return instance;
}

void BM_GetRoomOverHttps(benchmark::State& state) {
    const bool reuse = state.range(0) != 0;
    qlt_http_setConnectionReuse(reuse);
    auto client = IVTAppSyncHttpClient::createInstance();
    // The first call to service() does the whole setup here, ahead of the timed loop.
    const RequestParam param{"https://" + service().process->host() + "/graphql", kToken, "127.0.0.1"};
    for (auto _ : state) {
        RoomInfoQuery query(client, param, VTAppSyncConfig{});
        roomInfo room;
        const int32_t code = query.request({"bench-room"}, room);
        // After SkipWithError the loop must be left by hand; the break still reaches the line that
        // turns reuse back on.
        if (code != 0) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(room);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(reuse ? "connection reuse" : "new connection per request");
    qlt_http_setConnectionReuse(true);
}
// Wall time is the measure because the calling thread spends much of a request waiting for the
// answer, which CPU time would miss.
BENCHMARK(BM_GetRoomOverHttps)->Arg(1)->Arg(0)->UseRealTime();

void BM_EnterRoomBody(benchmark::State& state) {
    for (auto _ : state) {
        // The payload is made anew in each iteration, so the time covers taking in the document
        // and variables, five insertions and writing the text.
        RequestPayload payload(enterRoomQuery_GQ, enterRoomVariales_JSON);
        payload.insertVariable("clientId", "client-0123456789");
        payload.insertVariable("optionalText", "hello");
        payload.insertVariable("roomId", "room-0123456789");
        payload.insertVariable("password", "secret");
        payload.insertVariable("roomEnterType", "normal");
        std::string body;
        benchmark::DoNotOptimize(payload.makePayloadString(body));
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_EnterRoomBody);

std::string tenMemberAnswer() {
    std::string clients;
    for (int i = 0; i < 10; ++i) {
        // Only the first member goes without a leading comma; i = 3 appends a comma and then
        // client-3 with user-3 and "Member 3".
        clients += std::string(i ? "," : "") + R"({"clientId":"client-)" + std::to_string(i) +
                   R"(","optionalText":"text","roomEnterType":"normal","isRecording":false,)"
                   R"("user":{"userId":"user-)" +
                   std::to_string(i) + R"(","nickname":"Member )" + std::to_string(i) + R"("}})";
    }
    return R"({"data":{"enterRoom":{"onlineRemainingSecs":21000,"about":{"roomId":"room-1","ownerUserId":"user-0",)"
           R"("name":"Bench room","roomStatus":"online","description":"a room","tags":["jazz","rock"],)"
           R"("customTags":["late"],"canRecord":true,"autoOffline":false,"roomPublishType":"public",)"
           R"("roomPurpose":"normal"},"joinedUser":{"roomId":"room-1","maxMemberCount":10,"joinedClients":[)" +
           clients + "]}}}}";
}

void BM_EnterRoomAnswerReading(benchmark::State& state) {
    const std::string body = tenMemberAnswer();
    for (auto _ : state) {
        roomInfo room;
        std::vector<roomMemberInfo> members;
        // Both readers are handed the full text, and the second runs only if the first succeeded.
        const bool ok = getRoomInfoFromJson("data.enterRoom", body, room) &&
                        getAllMembersInfoFromJson("data.enterRoom", body, members);
        // The member count is checked too, so that a partial read cannot pass as a fast one.
        if (!ok || members.size() != 10) {
            state.SkipWithError("answer not read");
            break;
        }
        benchmark::DoNotOptimize(members);
    }
}
BENCHMARK(BM_EnterRoomAnswerReading);

}  // namespace

BENCHMARK_MAIN();
