#pragma once

// The graph's forced quantum on a PipeWire server, held for one audio session: "clock.force-quantum" in
// the server's "settings" metadata is set to the session's period and given back as it was when the
// session ends. Several of our processes may hold it on one server at once: each leaves a small record
// (the value before any of them, and its own) in a folder of its user, so that
//  - the one that ends while others still run hands the quantum to a period they asked for,
//  - the last one gives back the value from before the first,
//  - a process that ended without giving back (a crash) is found dead by the next hold or by
//    `recoverAbandoned`, which then gives back what it left set.
// A value someone else set meanwhile (a user's pw-metadata) is never overwritten on the way out.
//
// Main thread (or any single thread); every call blocks on short round trips with the server.

#include <cstdint>
#include <string>

namespace VELTRANO::Jack {

struct PipeWireQuantumOptions {
    std::string remote_name;  // empty: PIPEWIRE_REMOTE or the default server
    /** The records' folder; empty: $XDG_RUNTIME_DIR/veltrano, or /tmp/veltrano-<uid> without it. */
    std::string record_folder;
    /** The process the record belongs to; 0: this one. Tests name other (live or dead) processes. */
    int64_t pid = 0;
    uint32_t timeout_ms = 2000;
    /** False leaves the quantum and the record behind at destruction, as a crash would (tests). */
    bool release_on_destruction = true;
};

class PipeWireQuantumHold final {
public:
    explicit PipeWireQuantumHold(PipeWireQuantumOptions options = {});
    ~PipeWireQuantumHold();  // releases (see release_on_destruction)
    PipeWireQuantumHold(const PipeWireQuantumHold&) = delete;
    PipeWireQuantumHold& operator=(const PipeWireQuantumHold&) = delete;
    PipeWireQuantumHold(PipeWireQuantumHold&&) = delete;
    PipeWireQuantumHold& operator=(PipeWireQuantumHold&&) = delete;

    /** Forces the graph's quantum to `frames` (after recovering abandoned records). False with *error
     *  when the server has no settings metadata, refuses, or does not answer; nothing is held then. */
    bool hold(uint32_t frames, std::string* error);
    /** Gives the quantum back (see above) and removes the record; nothing when not held. A server that
     *  went away is not asked: its settings went with it. */
    void release();
    bool isHeld() const { return m_frames != 0; }

    /** Gives back what processes that ended without releasing left set, and removes their records.
     *  Returns how many records it removed. */
    static uint32_t recoverAbandoned(const PipeWireQuantumOptions& options);

    /** The settings key this class writes. */
    static constexpr const char* kForceQuantumKey = "clock.force-quantum";

private:
    PipeWireQuantumOptions m_options;
    uint32_t m_frames = 0;
};

}  // namespace VELTRANO::Jack
