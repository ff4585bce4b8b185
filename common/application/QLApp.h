#pragma once

#include "QLWidgetBinder.h"

#include <memory>
#include <string>

/**
 * An observer of the engine's widget changes, called on the main thread with the owner it was attached
 * with, the widget id (-1: the whole panel) and the panel id. It may read the widget (and its entity id)
 * through `QLApp::Target` while it runs, and may attach or detach observers.
 */
using QLAppObserverFunc = void (*)(void* owner, int widget_id, int panel_id);

/**
 * The application engine as everybody else sees it. Everything runs on the main thread.
 */
class QLApp {
public:
    /**
     * The widget at (widget id, panel id); the entity id does not take part in the lookup. Never null:
     * an address that names no widget gives `QLAppWidgetUndefined()`.
     */
    virtual QLWidgetBinder* Target(int widget_id, int panel_id, const std::string& entity_id) = 0;

    /** Registers `callback` for `owner` (kept weakly), replacing the owner's earlier callback. An empty
     *  owner or a null callback registers nothing. */
    virtual void Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) = 0;

    /** Removes the owner's callback, if any. */
    virtual void Detach(const std::shared_ptr<void>& owner) = 0;

    virtual ~QLApp() = default;

protected:
    QLApp() = default;
    QLApp(const QLApp&) = default;
    QLApp& operator=(const QLApp&) = default;
    QLApp(QLApp&&) = default;
    QLApp& operator=(QLApp&&) = default;
};
