/*
 * Gives the lobby tests scripted web access, recorded announcements and ready-made room texts. A
 * test passes Access and the manager from PanelAnnouncements to a lobby, triggers a request, then
 * calls answer() to run the oldest kept completion. Announcements travel through the engine to the
 * recording bridge when the manual main queue runs, so announced() must be called to see them. The
 * text builders write what the web service would send, while idsOf() reads the spaced JSON the
 * lobby returns.
 */
#pragma once

// The lobby tests' web access, announcement recorder and room texts.

#include <IWidgetBridge.h>
#include <LobbyAccessDelegate.h>
#include <ManualMainQueue.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lobby_test {

using namespace VELTRANO;
using Widgets = std::vector<int>;

/** Keeps each request's completion; `queues` false refuses them all. */
class Access final : public LobbyAccessDelegate {
public:
    bool downloadRoomTagDictionary(WebResultCallback callback) override { return keep("tags", callback); }
    bool downloadOnlineRoomCatalog(const RoomSearchParameter& parameter,
                                   WebResultCallback callback) override {
        // Sticky across both catalogs: one request with a limit or a next token leaves it true for
        // the rest of the object's life.
        pagesAsked = pagesAsked || parameter.limit || parameter.nextToken;
        return keep("online", callback);
    }
    bool downloadOfflineRoomCatalog(const RoomSearchParameter& parameter,
                                    WebResultCallback callback) override {
        pagesAsked = pagesAsked || parameter.limit || parameter.nextToken;
        return keep("offline", callback);
    }
    bool downloadMyRoomCatalog(WebResultCallback) override { return false; }

    bool answer(const std::string& body, std::int32_t result = 0) {
        WebResponse response;
        response.result = result;
        response.body = body;
        // Needs a kept request, since front() on an empty vector is undefined. The completion is
        // copied out and removed before it runs, so one that asks again appends to a consistent
        // list.
        const WebResultCallback callback = pending.front();
        pending.erase(pending.begin());
        return callback(response);
    }
    std::vector<std::string> takeRequests() {
        // Empties the names only; the completions in `pending` still wait for answer().
        std::vector<std::string> out;
        out.swap(requests);
        return out;
    }

    bool queues = true;
    bool pagesAsked = false;
    std::vector<std::string> requests;
    std::vector<WebResultCallback> pending;

private:
    bool keep(const char* what, const WebResultCallback& callback) {
        // The name is recorded even when the request is refused, so a test can tell a refused
        // request from one never made. A refused completion is dropped and cannot be answered
        // later.
        requests.emplace_back(what);
        if (!queues) {
            return false;
        }
        pending.push_back(callback);
        return true;
    }
};

/** The panel-20 widgets announced, in order. */
class RecordingBridge final : public IWidgetBridge {
public:
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string&) override {
        if (panel_id == LobbyWidgetManager::kPanel) {
            seen.push_back(widget_id);
        }
    }
    Widgets seen;
};

/**
 * Panel 20's widget manager over an engine whose announcements are recorded, delivered by a manual main
 * queue installed for the object's life.
 */
class PanelAnnouncements final {
public:
    // m_queue is declared before m_previous and is therefore already built when install() receives
    // it. The queue that install() hands back is kept for the destructor.
    PanelAnnouncements() : m_previous(MainQueue::install(m_queue)) {
        PlatformWidgetBroadcaster::setEnabled(true);
        m_engine.SetWidgetBridge(&m_bridge);
        m_manager = makePanelWidgetManager(LobbyWidgetManager::kPanel, &m_engine, nullptr);
    }
    ~PanelAnnouncements() {
        // The bridge is detached first because m_bridge, declared after m_engine, is destroyed
        // before it. The earlier main queue goes back last, once this one has been shut down.
        m_engine.SetWidgetBridge(nullptr);
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }
    PanelAnnouncements(const PanelAnnouncements&) = delete;
    PanelAnnouncements& operator=(const PanelAnnouncements&) = delete;

    const std::shared_ptr<WidgetManager>& manager() const { return m_manager; }
    /** The widgets announced since the last call, in order. */
    Widgets announced() {
        m_queue->runPending();
        Widgets out;
        out.swap(m_bridge.seen);
        return out;
    }

private:
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    QLApp_ m_engine;
    RecordingBridge m_bridge;
    std::shared_ptr<WidgetManager> m_manager;
};

inline const char* const kMember =
    R"({"userId":"u1","nickname":"Nick","avatar":{"type":"url","url":"https://a/p.png"},)"
    R"("lastPlayedPart":{"part":"bass"},"isBeginner":false,"idProvider":"hvid-kr"})";

// Arguments go into the text unescaped, so a quote or backslash in them would break the JSON. An
// empty tag gives a list holding one empty string, and `members` false still leaves an owner.
inline std::string room(const std::string& id, const std::string& name, bool locked, const std::string& tag,
                        bool test = false, bool members = true) {
    return R"({"roomId":")" + id + R"(","name":")" + name +
           R"(","description":"","roomPurpose":"","roomPublishType":"public","needPasswd":)" +
           (locked ? "true" : "false") + R"(,"roomStatus":"online","isTestRoom":)" +
           (test ? "true" : "false") + R"(,"tags":[")" + tag + R"("],"customTags":[],"ownerUser":)" +
           kMember + R"(,"members":[)" + (members ? kMember : "") + R"(],"maxMemberCount":4})";
}

inline std::string catalog(const std::vector<std::string>& rooms) {
    std::string text = R"({"rooms":[)";
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        text += (i ? "," : "") + rooms[i];
    }
    return text + "]}";
}

/** The ids of a catalog text, in order. */
inline std::vector<std::string> idsOf(const std::string& json) {
    std::vector<std::string> out;
    // The space after the colon matches the lobby's output, not the compact text of room(). The
    // key is 7 characters long: found at 10, the id starts at 17 and runs to the next quote. Text
    // without a match, such as an empty catalog, gives an empty list.
    const std::string key = "\"id\": \"";
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        out.push_back(json.substr(start, json.find('"', start) - start));
    }
    return out;
}

}  // namespace lobby_test
