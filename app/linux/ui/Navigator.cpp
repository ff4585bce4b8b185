/*
 * Carries out the navigation requests that the engine signals through a fixed set of widget
 * models. The relay brings each change with its text to deliver, which finds the model's index,
 * and act turns that index into a shell notification, an address opened outside or a local file
 * shown in its folder. In the other direction, the emit methods send presence and zoom back to the
 * engine. Text from the engine is checked before it leaves the application: addresses by scheme,
 * local paths by strict decoding. The engine model is fetched anew for each operation that needs
 * it and may be null.
 */
#include "Navigator.h"

#include "ShellNotification.h"

#include <PlatformDesktop.h>
#include <PlatformUri.h>
#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>
#include <vtinternallog.h>

#include <glib.h>

#include <utility>

namespace VELTRANO2 {

namespace {

// The fields in the order of `kWatchedWidgets`.
enum Field : std::size_t {
    // These values index both kWatchedWidgets and m_models, so an entry added or moved in one list
    // alone would make act treat one widget's change as another's.
    kLoginPageField,
    kQuitField,
    kPresentToolField,
    kCloseToolField,
    kRestartField,
    kFileImporterField,
    kOpenUriField,
    kLocalContentField,
    kZoomFactorField,
};

// Has no Field entry: emitActivitySignal makes a model for it on each call.
constexpr std::int32_t kActivitySignalWidget = 26;

void logNavigation(const std::string& line) {
    VELTRANO::addILog(line, VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
}

/** Standard Base64 as written, nothing skipped: whole groups, "=" only as the last one or two. */
std::optional<std::string> strictBase64Decode(const std::string& text) {
    // Empty text and partial groups are refused: "TQ==" may pass, "TQ=" with its three characters
    // may not.
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Just the trailing "=" signs are exempt from the check below. "TQ==TQ==" has a padding of 2,
    // so its first six characters are checked and the inner "=" refuses it. The check is needed
    // because g_base64_decode skips foreign characters instead of failing.
    const std::size_t padding = text.ends_with("==") ? 2 : (text.ends_with("=") ? 1 : 0);
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        if (g_ascii_isalnum(c) == FALSE && c != '+' && c != '/') {
            return std::nullopt;
        }
    }
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    // Built with the explicit length, so a zero byte inside the data survives for localContentPath
    // to find.
    std::string decoded(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return decoded;
}

}  // namespace

std::shared_ptr<Navigator> Navigator::create(Dependency dependency) {
    return std::shared_ptr<Navigator>(new Navigator(std::move(dependency)));
}

// The relay lives and dies with the navigator, on the main thread, so its delivery may hold `this`.
Navigator::Navigator(Dependency dependency)
    : m_dependency(std::move(dependency)),
      m_relay(
          m_dependency.queue, "navigator",
          [this](const QL2WidgetModel* fired, const std::string& entity_id) { deliver(fired, entity_id); }) {
    // After this, openUri and presentLocalContent can call their hooks without testing for empty
    // ones.
    if (!m_dependency.open_uri) {
        m_dependency.open_uri = [](const std::string& uri) {
            return VELTRANO::platformOpenWithDefaultHandler(uri);
        };
    }
    if (!m_dependency.show_file) {
        m_dependency.show_file = [](const std::string& path) { VELTRANO::platformShowFileInFolder(path); };
    }
}

Navigator::~Navigator() = default;

const std::shared_ptr<QL2EventDispatcher>& Navigator::dispatcher() {
    return m_relay.dispatcher();
}

void Navigator::initWidgetModel() {
    QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr;
    m_relay.newModelSet();
    // Without an engine model every slot becomes null, a state the methods using m_models allow
    // for.
    for (std::size_t i = 0; i < kWatchedWidgets.size(); ++i) {
        m_models[i] = model != nullptr ? QL2WidgetModel::initWithNavigationWidget(
                                             model, static_cast<QL2NavigationWidgetType>(kWatchedWidgets[i]))
                                       : nullptr;
    }
    for (const std::shared_ptr<QL2WidgetModel>& widget : m_models) {
        if (widget) {
            dispatcher()->addWidgetModel(widget);
        }
    }
}

void Navigator::start() {
    initWidgetModel();
    // Attached last, when the models are already registered with the dispatcher.
    if (QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr) {
        model->attachEventDispatcher(dispatcher());
    }
}

void Navigator::stop() {
    if (QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr) {
        model->detachEventDispatcher(dispatcher());
    }
    // m_models keeps its entries, so hasModel and zoomFactor still answer from them after a stop.
    dispatcher()->removeAllWidgetModels();
}

void Navigator::deliver(const QL2WidgetModel* model, const std::string& entity_id) {
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        // Matching is by address against the current set; a change from a model outside it is
        // ignored. act receives the held model, not the reported pointer.
        if (m_models[i] && m_models[i].get() == model) {
            act(i, *m_models[i], entity_id);
            return;
        }
    }
}

void Navigator::act(std::size_t field, QL2WidgetModel& model, const std::string& entity_id) {
    switch (field) {
        case kLoginPageField:
            (void)postShellNotification(ShellNotification::presentLogin);
            return;
        case kQuitField:
            (void)postShellNotification(ShellNotification::quitApplication);
            return;
        case kPresentToolField:
            (void)postShellNotification(ShellNotification::presentTool, entity_id);
            return;
        case kCloseToolField:
            (void)postShellNotification(ShellNotification::closeTool, entity_id);
            return;
        // Nothing is posted for this widget; "restartRequired" comes from LifecycleSystem.
        case kRestartField:
            return;
        case kFileImporterField:
            (void)postShellNotification(ShellNotification::presentFileImporter,
                                        fileImporterObject(model.widgetID(), entity_id));
            return;
        case kOpenUriField:
            this->openUri(entity_id);
            return;
        case kLocalContentField:
            this->presentLocalContent(entity_id);
            return;
        // Unlike the text, which travels with the change, the number is read at delivery, so it is
        // the model's value at that moment.
        case kZoomFactorField:
            (void)postShellNotification(ShellNotification::zoomFactorChanged,
                                        std::to_string(model.integerValue()));
            return;
        default:
            return;
    }
}

void Navigator::openUri(const std::string& entity_id) {
    const std::optional<VELTRANO::PlatformUriParts> parts = VELTRANO::platformParseUri(entity_id);
    if (!parts) {
        return;  // not an address; the text itself may carry a code, so it is not logged
    }
    // An "ftp" address, for example, stops here; the log names its scheme but not the address,
    // which may carry a code.
    if (!mayOpenOutside(entity_id)) {
        logNavigation("navigator: an address of the scheme \"" + parts->scheme + "\" is not opened");
        return;
    }
    if (!m_dependency.open_uri(entity_id)) {
        logNavigation("navigator: no handler opened an address of the scheme \"" + parts->scheme + "\"");
    }
}

void Navigator::presentLocalContent(const std::string& entity_id) {
    // Text that does not decode to a usable path is ignored without a log line.
    if (const std::optional<std::string> path = localContentPath(entity_id)) {
        m_dependency.show_file(*path);
    }
}

void Navigator::emitActivitySignal() {
    QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr;
    if (model == nullptr) {
        return;
    }
    if (const std::shared_ptr<QL2WidgetModel> signal = QL2WidgetModel::initWithNavigationWidget(
            model, static_cast<QL2NavigationWidgetType>(kActivitySignalWidget))) {
        // The model is not registered with the dispatcher and is held by this scope alone.
        signal->emitWithString("presence");
    }
}

void Navigator::emitZoomFactor(std::int64_t percent) {
    // Before initWidgetModel, or when it found no engine model, there is nothing to emit on and
    // the percentage is discarded.
    if (m_models[kZoomFactorField]) {
        m_models[kZoomFactorField]->emitWithInteger(percent);
    }
}

std::int64_t Navigator::zoomFactor() {
    return m_models[kZoomFactorField] ? m_models[kZoomFactorField]->integerValue() : kDefaultZoomFactor;
}

bool Navigator::hasModel(std::int32_t widget_id) const {
    for (std::size_t i = 0; i < kWatchedWidgets.size(); ++i) {
        if (kWatchedWidgets[i] == widget_id) {
            // False has two causes: a watched widget whose model is null, or, below, an identifier
            // that is not watched.
            return m_models[i] != nullptr;
        }
    }
    return false;
}

std::string Navigator::fileImporterObject(std::int32_t widget_id, const std::string& entity_id) {
    // The number comes first because it cannot contain a line break: 12 and "abc" give "12", a
    // line break, then "abc", and the first break separates the two even if the text has more.
    return std::to_string(widget_id) + "\n" + entity_id;
}

std::optional<std::string> Navigator::localContentPath(const std::string& entity_id) {
    std::optional<std::string> bytes = strictBase64Decode(entity_id);
    // "L3RtcC9h" decodes to "/tmp/a" and is accepted. A zero byte is refused since a C string
    // would end there and name a different file; bytes that are not UTF-8 are refused as well.
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string::npos ||
        g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr) == FALSE) {
        return std::nullopt;
    }
    return bytes;
}

bool Navigator::mayOpenOutside(const std::string& uri) {
    const std::optional<VELTRANO::PlatformUriParts> parts = VELTRANO::platformParseUri(uri);
    // A "file" address gives false, so local files are not opened by this route;
    // presentLocalContent hands their paths to show_file instead. Text that does not parse gives
    // false too.
    return parts && (parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "mailto");
}

}  // namespace VELTRANO2
