#pragma once

#include <cstdint>

class QLApp_;
struct QL_SES_EVENT;

/**
 * The engines of the process that may receive events, and the session-engine module they share.
 *
 * An engine is live from the end of its successful `Initialize` until the start of its `Finalize`. Each
 * opening gets a serial of its own, so an event packed for one life of an engine never runs in a later
 * one, nor in another engine that the allocator put at the same address. Any thread.
 */
class QLAppLiveEngines final {
public:
    QLAppLiveEngines() = delete;

    /** Marks `engine` live and gives the serial of this life (never 0). */
    static std::uint64_t open(const QLApp_* engine);

    /** Ends the engine's life; its queued events are dropped from now on. */
    static void close(const QLApp_* engine);

    /** The serial of the engine's current life, or 0 when it is not live. */
    static std::uint64_t serialOf(const QLApp_* engine);

    /** True while `engine` is in the life numbered `serial`. */
    static bool isLive(const QLApp_* engine, std::uint64_t serial);

    /**
     * The session-engine module is started by the first engine that needs it and ended by the last one
     * that lets it go. `acquireModule` gives false (holding nothing) when the module cannot be started;
     * `started` tells whether this call started it.
     */
    static bool acquireModule(bool* started = nullptr);
    static void releaseModule();
};

/**
 * Hands one packed event to the main queue while its engine is live, and runs it there only if that
 * engine is still in the same life. Takes ownership: an event that is not run is freed. Any thread.
 * True when queued.
 */
bool QLUI_SendEvent(QL_SES_EVENT* event);
