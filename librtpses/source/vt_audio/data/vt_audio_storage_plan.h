#pragma once

#include <cstddef>
#include <vector>

namespace VTAudio {

/**
 * Storage for the blocks that a coming resize of the graph will grow, made before the lock that the
 * resize and the audio cycle share is taken, and freed after it is released: growing every block of a
 * graph under that lock (a member at a new rate, a backing track) held a cycle up to the better part of
 * a millisecond.
 *
 * First `count` runs the reserves of the resize as a dry run: while it runs, VTAudioDataEigen::reserve
 * on this thread notes the storage it would grow to and grows nothing (nothing else is changed, so the
 * dry run must do nothing but reserve). `make_spares` then makes one zeroed store for each, with no lock
 * held. While `adopt` runs the real resize, a block that grows on this thread takes a spare that is
 * large enough instead of allocating, keeping its frames; the storage it gave up is freed with the
 * plan. Whatever the dry run did not foresee grows as it would without a plan. One plan at a time on a
 * thread.
 */
class VTAudioStoragePlan {
public:
    VTAudioStoragePlan() = default;
    ~VTAudioStoragePlan() = default;
    VTAudioStoragePlan(const VTAudioStoragePlan&) = delete;
    VTAudioStoragePlan& operator=(const VTAudioStoragePlan&) = delete;
    VTAudioStoragePlan(VTAudioStoragePlan&&) = delete;
    VTAudioStoragePlan& operator=(VTAudioStoragePlan&&) = delete;

    template <typename Fn>
    void count(Fn&& dry_run) {
        const Scope scope(this, Mode::Count);
        dry_run();
    }

    /** One zeroed store for each size the dry runs noted. Call it holding no lock. */
    void make_spares();

    template <typename Fn>
    void adopt(Fn&& resize) {
        const Scope scope(this, Mode::Adopt);
        resize();
    }

    /** Stores the dry runs noted and spares not taken yet. */
    size_t noted() const { return m_noted.size(); }
    size_t spares() const { return m_spares.size(); }

    // The block side, on the thread running a plan's `count` or `adopt`.
    /** True when a dry run is noting sizes: the reserve is noted and not made. */
    static bool note_reserve(size_t grown);
    /**
     * Gives `store` a spare of at least `grown` samples holding its first `kept` samples, when a plan
     * is adopting and has one. False leaves `store` as it was.
     */
    static bool serve(std::vector<double>& store, size_t grown, size_t kept);

private:
    enum class Mode { Count, Adopt };
    class Scope {
    public:
        Scope(VTAudioStoragePlan* plan, Mode mode);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope(Scope&&) = delete;
        Scope& operator=(Scope&&) = delete;
    };

    Mode m_mode = Mode::Count;
    std::vector<size_t> m_noted;
    std::vector<std::vector<double>> m_spares;
    std::vector<std::vector<double>> m_retired;  // given up by the blocks, freed with the plan
};

}  // namespace VTAudio
