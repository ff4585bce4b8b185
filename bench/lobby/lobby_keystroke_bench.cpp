// µs per keystroke in the lobby's search field for 1000 rooms per catalog: the lobby's filter run over
// both catalogs, the page's read of the filtered online list as JSON, its Base64 form for the bridge,
// and the bridge's alphabet check of that text.

#include "room_list_text.h"

#include <Base64Codec.h>
#include <Lobby.h>
#include <LobbyAccessDelegate.h>
#include <WebCommunicator.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** Answers each download at once with the same room list. */
class Access final : public LobbyAccessDelegate {
public:
    explicit Access(std::string body) : m_body(std::move(body)) {}
    bool downloadRoomTagDictionary(WebResultCallback) override { return false; }
    bool downloadOnlineRoomCatalog(const RoomSearchParameter&, WebResultCallback callback) override {
        return answer(callback);
    }
    bool downloadOfflineRoomCatalog(const RoomSearchParameter&, WebResultCallback callback) override {
        return answer(callback);
    }
    bool downloadMyRoomCatalog(WebResultCallback) override { return false; }

private:
    bool answer(const WebResultCallback& callback) {
        WebResponse response;
        response.result = 0;
        response.body = m_body;
        return callback(response);
    }
    std::string m_body;
};

void BM_SearchKeystroke(benchmark::State& state) {
    auto access = std::make_shared<Access>(bench_lobby::roomList(static_cast<int>(state.range(0)), 50));
    // No dependency and no widget manager: English labels, announcements dropped.
    auto lobby = std::make_shared<Lobby>(nullptr, access, nullptr);
    lobby->fetchRoomCatalog(RoomStatus::online, true);
    lobby->fetchRoomCatalog(RoomStatus::offline, true);
    // A person types and corrects: each step changes the query.
    const std::vector<std::string> typed = {"s", "se", "ses", "se", "n", "ni", "nig", "night"};
    std::size_t step = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        lobby->setQuery(typed[step++ % typed.size()]);
        const std::string json = lobby->getFilteredRoomCatalogJson(RoomStatus::online);
        const std::string payload = Base64Codec::encode(json);
        benchmark::DoNotOptimize(VELTRANO2::isBridgePayload(payload));
        bytes += payload.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SearchKeystroke)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
