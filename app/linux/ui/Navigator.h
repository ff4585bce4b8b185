#pragma once

#include "WidgetChangeRelay.h"

#include <MainQueue.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QL2AppModel;
class QL2EventDispatcher;
class QL2WidgetModel;

namespace VELTRANO2 {

/**
 * The shell's side of the navigation panel (25): the core asks for what only the shell can do by
 * changing one of nine widgets, each change carrying an entity id, and the navigator turns it into one
 * shell notification or one desktop action. It also writes the zoom factor (21) and the activity signal
 * (26) back. One per run; main thread, except the dispatcher's block, which may run on the reporting
 * thread and reads nothing but the firing model's entity id before moving to the main queue.
 */
class Navigator final : public std::enable_shared_from_this<Navigator> {
public:
    /** The navigation widgets the navigator watches, in the order a change is matched. */
    static constexpr std::array<std::int32_t, 9> kWatchedWidgets = {1, 2, 6, 7, 8, 9, 12, 13, 21};
    static constexpr std::int64_t kDefaultZoomFactor = 100;

    struct Dependency {
        /** The engine model of the moment; null before the start and after a failed one. */
        std::function<QL2AppModel*()> app_model;
        /** Opens an address with the desktop's default handler. Empty: `platformOpenWithDefaultHandler`. */
        std::function<bool(const std::string& uri)> open_uri;
        /** Shows a file selected in the file manager. Empty: `platformShowFileInFolder`. */
        std::function<void(const std::string& path)> show_file;
        /** The queue the block moves to; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    static std::shared_ptr<Navigator> create(Dependency dependency);
    ~Navigator();
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;
    Navigator(Navigator&&) = delete;
    Navigator& operator=(Navigator&&) = delete;

    /** Makes the nine models anew (none without an engine model) and registers them. */
    void initWidgetModel();
    /** `initWidgetModel`, then the dispatcher attached to the engine model when there is one. */
    void start();
    /** The dispatcher detached (with an engine model) and emptied; the models stay until the next start. */
    void stop();

    /** Made on first use, the same for the navigator's life. */
    const std::shared_ptr<QL2EventDispatcher>& dispatcher();

    /** "presence" on a fresh model of widget 26; nothing without an engine model. */
    void emitActivitySignal();
    /** The zoom factor in percent to widget 21; nothing when its model is missing. */
    void emitZoomFactor(std::int64_t percent);
    /** The zoom factor widget 21 holds; 100 when its model is missing. */
    std::int64_t zoomFactor();

    /** Whether a model is held for navigation widget `widget_id`. */
    bool hasModel(std::int32_t widget_id) const;

    /** The object of "presentFileImporter": the widget id, a line feed, the entity id. */
    static std::string fileImporterObject(std::int32_t widget_id, const std::string& entity_id);

    /**
     * The path that widget 13's entity id carries: strict standard Base64 (length a multiple of four,
     * "=" only as the last one or two characters, no other character outside the alphabet) of UTF-8
     * text without NUL; none otherwise.
     */
    static std::optional<std::string> localContentPath(const std::string& entity_id);

    /** Whether widget 12 may open `uri`: an absolute address of the scheme http, https or mailto. */
    static bool mayOpenOutside(const std::string& uri);

private:
    explicit Navigator(Dependency dependency);
    void deliver(const QL2WidgetModel* model, const std::string& entity_id);
    void act(std::size_t field, QL2WidgetModel& model, const std::string& entity_id);
    void openUri(const std::string& entity_id);
    void presentLocalContent(const std::string& entity_id);

    Dependency m_dependency;
    std::array<std::shared_ptr<QL2WidgetModel>, kWatchedWidgets.size()> m_models;
    WidgetChangeRelay m_relay;
};

}  // namespace VELTRANO2
