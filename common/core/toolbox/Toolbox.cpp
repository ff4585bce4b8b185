/*
 * Builds a fixed catalog of three tools and keeps one window status per tool id in memory, between
 * a load from the settings file and a save back to it. initialize has to run first: status entries
 * are created only while loading, from the catalog's ids, and the setters change existing entries
 * only. The getters work on a copy of the status. A setter changes the entry under the window
 * mutex and broadcasts after releasing it, so a listener may read the toolbox from within the
 * announcement.
 */
#include "Toolbox.h"

#include "ToolWindowSettings.h"

#include <Identifier.h>
#include <JsonSerializer.h>

#include <set>

namespace VELTRANO {

namespace {

std::shared_ptr<ToolProperty> systemTool(const std::string& id, const std::string& name,
                                         WindowConfig config) {
    auto tool = std::make_shared<ToolProperty>();
    tool->id = id;
    tool->name = name;
    tool->releaseDate = ToolReleaseDate{};
    tool->version = Version(2, 0, 0);
    tool->status = 1;
    tool->windowConfig = config;
    return tool;
}

WindowConfig fixedWindow(int64_t width, int64_t height) {
    // One value for minimum, maximum and default leaves no room to resize: fixedWindow(380, 490)
    // gives 380 for the three widths and 490 for the three heights.
    WindowConfig config;
    config.minContentWidth = config.maxContentWidth = config.defaultContentWidth = width;
    config.minContentHeight = config.maxContentHeight = config.defaultContentHeight = height;
    config.isFloatable = false;
    return config;
}

}  // namespace

Toolbox::Toolbox(const std::shared_ptr<WidgetManager>& manager) : WidgetBroadcastProvider(manager) {}

void Toolbox::initialize(const std::string& tool_window_path) {
    m_path = tool_window_path;
    // The catalog comes first because loadWindowStatus takes the ids to look up from it.
    reloadCatalog();
    loadWindowStatus();
}

void Toolbox::finalize() {
    saveWindowStatus();
}

void Toolbox::reloadSystemCatalog() {
    // No maximum is set here, so the chat window keeps the WindowConfig defaults for it.
    WindowConfig chat;
    chat.minContentWidth = 200;
    chat.minContentHeight = 200;
    chat.defaultContentWidth = 400;
    chat.defaultContentHeight = 600;
    chat.isFloatable = true;
    // One lock spans the clear and the three updates, so a concurrent getCatalogJsonString waits
    // instead of serializing a half-filled catalog.
    std::lock_guard<std::mutex> lock(m_catalog_mutex);
    m_catalog.clear();
    m_catalog.update(systemTool(Identifier::WebTool::metronome, "Metronome", fixedWindow(380, 490)));
    m_catalog.update(systemTool(Identifier::WebTool::audioPlayer, "AudioPlayer", fixedWindow(380, 490)));
    m_catalog.update(systemTool(Identifier::WebTool::chat, "Chat", chat));
}

bool Toolbox::reloadCatalog() {
    try {
        reloadSystemCatalog();
    } catch (...) {
        // The catalog keeps whatever the failed reload left; it is rebuilt on the next reload.
    }
    broadcastWidget(kCatalogWidget, std::string());
    return true;
}

void Toolbox::loadWindowStatus() {
    // With an empty path no entries are created: the getters then return default values and the
    // setters change nothing.
    if (m_path.empty()) {
        return;
    }
    try {
        auto settings = std::make_shared<ToolWindowSettings>();
        settings->initialize(m_path);
        // The result is not needed: value_or below gives a default status to each id without a
        // readable entry.
        settings->load();
        std::set<std::string> ids;
        {
            // The ids are copied out so that this mutex is free again before the window mutex is
            // taken, and no lock order between the two has to be kept.
            std::lock_guard<std::mutex> lock(m_catalog_mutex);
            ids = m_catalog.getIds();
        }
        for (const std::string& id : ids) {
            {
                // Locked anew for each id, so the mutex is free during the broadcasts below. An
                // existing entry is overwritten, which also puts isPresented back to false.
                std::lock_guard<std::mutex> lock(m_window_mutex);
                m_window_statuses[id] = settings->getWindowStatus(id).value_or(WindowStatus{});
            }
            // kPresentedWidget is left out because isPresented is not part of the stored text, so
            // there is no loaded value to announce.
            for (const int64_t widget :
                 {kContentFrameWidget, kPresentationStateWidget, kPinnedWidget, kFloatingWidget}) {
                broadcastWidget(widget, id);
            }
        }
    } catch (...) {
        // Without the file every tool keeps the default status.
    }
}

void Toolbox::saveWindowStatus() {
    if (m_path.empty()) {
        return;
    }
    try {
        auto settings = std::make_shared<ToolWindowSettings>();
        settings->initialize(m_path);
        settings->load();  // entries of tools no longer in the catalog stay in the file
        // Held until save has returned, so getters and setters of statuses on other threads wait
        // for the file write.
        std::lock_guard<std::mutex> lock(m_window_mutex);
        for (const auto& [id, window_status] : m_window_statuses) {
            settings->setWindowStatus(id, window_status);
        }
        settings->save();
    } catch (...) {
        // The statuses of this run are lost; the file keeps the previous ones.
    }
}

std::string Toolbox::getCatalogJsonString() const {
    try {
        std::lock_guard<std::mutex> lock(m_catalog_mutex);
        return m_catalog.jsonString();
    } catch (...) {
        return std::string();
    }
}

WindowStatus Toolbox::status(const std::string& tool_id) const {
    std::lock_guard<std::mutex> lock(m_window_mutex);
    // find is used instead of operator[], which would insert an entry for an unknown id;
    // saveWindowStatus would then write it to the file.
    const auto found = m_window_statuses.find(tool_id);
    return found == m_window_statuses.end() ? WindowStatus{} : found->second;
}

std::string Toolbox::getLastContentFrameJsonString(const std::string& tool_id) const {
    return JsonSerializer::serialize(status(tool_id).lastContentFrame);
}

WindowPresentationState Toolbox::getLastPresentationState(const std::string& tool_id) const {
    return status(tool_id).lastPresentationState;
}

bool Toolbox::isPresented(const std::string& tool_id) const {
    return status(tool_id).isPresented;
}

bool Toolbox::isPinned(const std::string& tool_id) const {
    return status(tool_id).isPinned;
}

bool Toolbox::isFloating(const std::string& tool_id) const {
    return status(tool_id).isFloating;
}

template <typename Change>
bool Toolbox::changeStatus(const std::string& tool_id, Change change) {
    if (tool_id.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_window_mutex);
    const auto found = m_window_statuses.find(tool_id);
    if (found == m_window_statuses.end()) {
        return false;
    }
    // Runs with the window mutex held. The mutex is not recursive, so a change must not call
    // status or another method that locks it.
    change(found->second);
    // True means that the id is known, not that the value differs: setting the same flag twice
    // broadcasts twice.
    return true;
}

void Toolbox::setLastContentFrame(const std::string& tool_id, const std::string& frame_json) {
    // The new frame replaces the old one as a whole: {"x":5} leaves y, width and height absent.
    // Text that is not a JSON object changes nothing and broadcasts nothing.
    const std::optional<ContentFrame> frame = ContentFrame::fromJson(frame_json);
    if (frame && changeStatus(tool_id, [&](WindowStatus& s) { s.lastContentFrame = *frame; })) {
        broadcastWidget(kContentFrameWidget, tool_id);
    }
}

void Toolbox::setLastPresentationState(const std::string& tool_id, WindowPresentationState state) {
    // States 0 to 4 pass; -1 or 5 is dropped without a broadcast. WindowStatus::fromJson applies
    // the same range.
    if (state < 0 || state > WindowStatus::kHighestPresentationState) {
        return;
    }
    if (changeStatus(tool_id, [&](WindowStatus& s) { s.lastPresentationState = state; })) {
        broadcastWidget(kPresentationStateWidget, tool_id);
    }
}

void Toolbox::setPresented(const std::string& tool_id, bool flag) {
    if (changeStatus(tool_id, [&](WindowStatus& s) { s.isPresented = flag; })) {
        broadcastWidget(kPresentedWidget, tool_id);
    }
}

void Toolbox::setPinned(const std::string& tool_id, bool flag) {
    if (changeStatus(tool_id, [&](WindowStatus& s) { s.isPinned = flag; })) {
        broadcastWidget(kPinnedWidget, tool_id);
    }
}

void Toolbox::setFloating(const std::string& tool_id, bool flag) {
    if (changeStatus(tool_id, [&](WindowStatus& s) { s.isFloating = flag; })) {
        broadcastWidget(kFloatingWidget, tool_id);
    }
}

}  // namespace VELTRANO
