/*
 * Connects the shell to the toolbox widgets of the engine model. `initiate` makes the models,
 * registers them with the relay's dispatcher, attaches that to the app model and asks for the
 * catalog. Changes come back through the relay into `deliver`, which finds the firing model's slot
 * and either replaces the catalog or posts a shell notification. The tool windows' reads and
 * writes go directly to the model in the matching slot; of the widgets' values only the decoded
 * catalog is kept here.
 */
#include "ShellToolbox.h"

#include <ShellNotification.h>

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>

#include <utility>

namespace VELTRANO2 {

namespace {

// The fields in the order of `kWatchedWidgets`.
enum Field : std::size_t {
    // Each value indexes both `kWatchedWidgets` and `m_models`: `kCatalogField` is 0 for widget 2,
    // `kFloatingField` is 5 for widget 7. Reordering one list without the other would send reads
    // and writes to the wrong widget.
    kCatalogField,
    kContentFrameField,
    kPresentationStateField,
    kPresentedField,
    kPinnedField,
    kFloatingField,
};

constexpr std::int32_t kReloadCatalogWidget = 1;

// The array's size stands for "not watched": widget 5 gives 3, widget 1 gives 6.
std::size_t fieldOf(std::int32_t widget_id) {
    for (std::size_t i = 0; i < Toolbox::kWatchedWidgets.size(); ++i) {
        if (Toolbox::kWatchedWidgets[i] == widget_id) {
            return i;
        }
    }
    return Toolbox::kWatchedWidgets.size();
}

}  // namespace

// The constructor is private, so `std::make_shared` could not reach it.
std::shared_ptr<Toolbox> Toolbox::create(Dependency dependency) {
    return std::shared_ptr<Toolbox>(new Toolbox(std::move(dependency)));
}

// The relay lives and dies with the toolbox, on the main thread, so its delivery may hold `this`.
Toolbox::Toolbox(Dependency dependency)
    : m_dependency(std::move(dependency)),
      m_relay(
          m_dependency.queue, "toolbox",
          [this](const QL2WidgetModel* fired, const std::string& entity_id) { deliver(fired, entity_id); }) {}

Toolbox::~Toolbox() = default;

// Asked anew on each call, because the engine model may come and go during the toolbox's life.
QL2AppModel* Toolbox::appModel() const {
    return m_dependency.app_model ? m_dependency.app_model() : nullptr;
}

// The pointer is borrowed from the slot and holds only until `initWidgetModel` fills the slots
// again.
QL2WidgetModel* Toolbox::model(std::int32_t widget_id) const {
    const std::size_t field = fieldOf(widget_id);
    return field < m_models.size() ? m_models[field].get() : nullptr;
}

bool Toolbox::hasModel(std::int32_t widget_id) const {
    return model(widget_id) != nullptr;
}

const std::shared_ptr<QL2EventDispatcher>& Toolbox::dispatcher() {
    return m_relay.dispatcher();
}

void Toolbox::initWidgetModel() {
    QL2AppModel* app_model = appModel();
    m_relay.newModelSet();
    for (std::size_t i = 0; i < kWatchedWidgets.size(); ++i) {
        // Every slot is assigned even without an engine model, so no model of an earlier set stays
        // behind.
        m_models[i] = app_model != nullptr
                          ? QL2WidgetModel::initWithToolboxWidget(
                                app_model, static_cast<QL2ToolboxWidgetType>(kWatchedWidgets[i]))
                          : nullptr;
    }
    for (const std::shared_ptr<QL2WidgetModel>& widget : m_models) {
        if (widget) {
            dispatcher()->addWidgetModel(widget);
        }
    }
}

void Toolbox::initiate() {
    initWidgetModel();
    QL2AppModel* app_model = appModel();
    if (app_model == nullptr) {
        return;
    }
    // Attached before the reload is emitted, so that the dispatcher is in place when the new
    // catalog is reported.
    app_model->attachEventDispatcher(dispatcher());
    // Widget 1 is only emitted, never watched, so its model is a local and gets no slot.
    if (const std::shared_ptr<QL2WidgetModel> reload = QL2WidgetModel::initWithToolboxWidget(
            app_model, static_cast<QL2ToolboxWidgetType>(kReloadCatalogWidget))) {
        reload->emit();
    }
}

void Toolbox::terminate() {
    // Without an engine model there is nothing to detach from, but the dispatcher is still
    // emptied. The slots keep their models, so `hasModel` answers as before.
    if (QL2AppModel* app_model = appModel()) {
        app_model->detachEventDispatcher(dispatcher());
    }
    dispatcher()->removeAllWidgetModels();
}

void Toolbox::deliver(const QL2WidgetModel* fired, const std::string& entity_id) {
    std::size_t field = 0;
    // `fired` is only compared, never dereferenced, and empty slots are skipped. A pointer that is
    // in no slot leaves `field` at 6, which ends in the default case.
    while (field < m_models.size() && !(m_models[field] && m_models[field].get() == fired)) {
        ++field;
    }
    switch (field) {
        case kCatalogField:
            // An unreadable catalog replaces the old one too: the core no longer offers what it listed.
            m_catalog = ToolCatalog::decode(m_models[field]->stringValue());
            return;
        case kPinnedField:
            // The new value does not travel: the window manager flips the window it has.
            (void)postShellNotification(ShellNotification::toolPinningModelChanged, entity_id);
            return;
        case kFloatingField:
            // The flag is read at delivery, not carried with the change, so a tool that floats
            // again by then is not docked.
            if (!m_models[field]->boolValueWithEntityId(entity_id)) {
                (void)postShellNotification(ShellNotification::dockTool, entity_id);
            }
            return;
        default:
            return;  // presented, frame and presentation state are only written by the shell
    }
}

std::optional<WindowConfig> Toolbox::windowConfig(const std::string& id) const {
    return m_catalog ? m_catalog->windowConfig(id) : std::nullopt;
}

std::optional<ContentFrame> Toolbox::lastContentFrame(const std::string& id) {
    QL2WidgetModel* frame = model(kWatchedWidgets[kContentFrameField]);
    return frame != nullptr ? ContentFrame::decode(frame->stringValueWithEntityId(id)) : std::nullopt;
}

WindowStatus Toolbox::windowStatus(const std::string& id) {
    WindowStatus status;
    status.lastContentFrame = lastContentFrame(id);
    if (QL2WidgetModel* pinned = model(kWatchedWidgets[kPinnedField])) {
        status.isPinned = pinned->boolValueWithEntityId(id);
    }
    if (QL2WidgetModel* floating = model(kWatchedWidgets[kFloatingField])) {
        status.isFloating = floating->boolValueWithEntityId(id);
    }
    if (QL2WidgetModel* state = model(kWatchedWidgets[kPresentationStateField])) {
        // The range is checked on the 64-bit value before narrowing: 4 stays 4, while 5 and -1
        // count as closed. Narrowing first could turn 2^32 + 1 into 1, which reads as open.
        const std::int64_t value = state->integerValueWithEntityId(id);
        status.lastPresentationState = value >= 0 && value <= kHighestPresentationState
                                           ? static_cast<WindowPresentationState>(value)
                                           : kWindowWasClosed;
    }
    return status;
}

void Toolbox::storeContentFrame(const std::string& id, const ContentFrame& frame) {
    // A frame without members is stored as "{}", which later decodes to an empty frame, not to
    // none.
    if (QL2WidgetModel* model_of_frame = model(kWatchedWidgets[kContentFrameField])) {
        model_of_frame->emitWithStringEntityId(frame.encode(), id);
    }
}

void Toolbox::setPresented(const std::string& id, bool presented) {
    if (QL2WidgetModel* presented_model = model(kWatchedWidgets[kPresentedField])) {
        presented_model->emitWithBoolEntityId(presented, id);
    }
}

void Toolbox::setLastPresentationState(const std::string& id, WindowPresentationState state) {
    if (QL2WidgetModel* state_model = model(kWatchedWidgets[kPresentationStateField])) {
        state_model->emitWithIntegerEntityId(state, id);
    }
}

void Toolbox::setPinned(const std::string& id, bool pinned) {
    // Posts nothing itself: the notification comes from `deliver` when the model reports the
    // change.
    if (QL2WidgetModel* pinned_model = model(kWatchedWidgets[kPinnedField])) {
        pinned_model->emitWithBoolEntityId(pinned, id);
    }
}

void Toolbox::setFloating(const std::string& id, bool floating) {
    if (QL2WidgetModel* floating_model = model(kWatchedWidgets[kFloatingField])) {
        floating_model->emitWithBoolEntityId(floating, id);
    }
}

}  // namespace VELTRANO2
