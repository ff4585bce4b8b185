#pragma once

// The boot checker: at start-up it finds out whether a workstation plug-in keeps the VST-mode bridge
// block alive and reads a launch URI (QLBootUriInfo.h); then it acts on the engine by pressing the
// engine's own widgets, as the user would: the driver switch to "VST mode", join, leave or login.
//
// Two steps, always in this order and both on the main thread: `CheckBootParam` looks and packs what it
// found into a boot event; `QLBootCheckerProcessEvent` consumes the event and acts.

#include "QLBootUriInfo.h"

#include <QLLoginFactory.h>

#include <cstdint>
#include <string>

class QLApp;
class QLAppDrvSelector;

/** The tag by which `QLBootCheckerProcessEvent` recognises a boot event. */
inline constexpr uint32_t QL_BOOT_EVENT_TAG = 0x1BDE2CEF;

/** What `CheckBootParam` found; made by it, owned and freed by `QLBootCheckerProcessEvent`. */
struct QLBootEvent {
    uint32_t tag = QL_BOOT_EVENT_TAG;
    QLApp* app = nullptr;
    QLAppDrvSelector* driver_selector = nullptr;  // the checker's, when set
    uint8_t vst_warning = 0;                      // 1: the link was the plug-in's second-instance warning
    uint8_t vst_mode = 0;                         // 1: a running plug-in keeps the bridge block alive
    QUORALINE_URI_INFO uri_info{};
};

/** The command output of `QLBootCheckerProcessEvent`: the record's kind, or for a login 0 (not
 *  attempted, already logged in) or 4 (the login module refused). */
using QL_CMD = uint32_t;
inline constexpr QL_CMD QL_CMD_LOGIN_REFUSED = 4;

/** Polls of the alive flag after it was cleared, 10 ms apart: about 1 s for a plug-in to answer. */
inline constexpr int QL_BOOT_ALIVE_POLLS = 100;
inline constexpr int QL_BOOT_ALIVE_POLL_MS = 10;

class QLBootCheckerBase {
public:
    /** Kept for the platform; nothing in the checker calls it. */
    using EventCallback = void (*)(void* context);

    explicit QLBootCheckerBase(EventCallback callback) : m_callback(callback) {}
    virtual ~QLBootCheckerBase() = default;
    QLBootCheckerBase(const QLBootCheckerBase&) = delete;
    QLBootCheckerBase& operator=(const QLBootCheckerBase&) = delete;
    QLBootCheckerBase(QLBootCheckerBase&&) = delete;
    QLBootCheckerBase& operator=(QLBootCheckerBase&&) = delete;

    /** The engine the events act on (not owned; null until set). */
    void SetAppInstance(QLApp* app) { m_app = app; }
    QLApp* AppInstance() const { return m_app; }

    /**
     * The platform's driver selector (not owned; null until set), whose driver list is rebuilt before the
     * switch to "VST mode" reads it. Without one the engine's list is read as it is.
     */
    void SetDriverSelector(QLAppDrvSelector* selector) { m_driver_selector = selector; }
    QLAppDrvSelector* DriverSelector() const { return m_driver_selector; }
    EventCallback Callback() const { return m_callback; }

    /**
     * Looks for a running plug-in (opens or creates the VST-mode bridge block "vt_vst_bridge2", clears
     * its alive flag and polls it) and reads `uri` (QLBootUriInfo_ReadLaunchUri). Main thread; blocks up
     * to about 1.5 s opening the block and about 1 s polling an existing one. A block that cannot be
     * opened counts as no plug-in. The block's names stay in the system.
     * @return a new event for `QLBootCheckerProcessEvent`, or null when no engine is set.
     */
    QLBootEvent* CheckBootParam(const std::string& uri) const;

    /** Whether another instance of the program already runs; `text` may be rewritten for it. */
    virtual bool CheckDuplicateProc(std::string& text) = 0;

private:
    QLApp* m_app = nullptr;
    QLAppDrvSelector* m_driver_selector = nullptr;
    EventCallback m_callback;
};

/** This platform's checker: one instance of the program never defers to another. */
class QLBootChecker final : public QLBootCheckerBase {
public:
    explicit QLBootChecker(EventCallback callback) : QLBootCheckerBase(callback) {}
    /** Does nothing; false. */
    bool CheckDuplicateProc(std::string& text) override;
};

/**
 * Acts on a boot event and frees it. `event_flag` is true at start-up (a join then wakes the engine and
 * leaves the join button to the user). With a running plug-in and another driver selected, switches
 * the driver: leave, open the settings panel, select "VST mode", close the panel. Then by kind: leave
 * presses the leave button; join leaves and fills group name, password, nickname and publication from
 * the record (and joins unless `event_flag`); login logs in through the module for `country` unless the
 * login indicator shows someone logged in.
 * Main thread; runs the engine's handlers synchronously. Every output is optional (null). *command is
 * set to 0 first, then to the kind, or 0/4 for a login; *mode gets the record's mode.
 * @return the event's warning flag. A null event, another tag or an event without engine is not touched
 *         and not freed: only *flag_out is set to true and the answer is false. Otherwise *flag_out is
 *         true when the driver was not switched.
 */
bool QLBootCheckerProcessEvent(void* event, bool event_flag, bool* flag_out, QL_CMD* command, uint32_t* mode,
                               qllogin::LoginUserCountry country);

/** Presses the join button for `mode`: 0 and 1 widget 24, 3 widget 26, any other widget 25; -1 nothing.
 *  Main thread. @return whether a button was pressed; false also for a null engine. */
bool QLBootCheckerTryJoin(QLApp* app, int32_t mode);
