#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <vt_audio_format.h>
#include <vt_audio_src.h>

namespace VTAudio {

/** What a rate converter is built for: the rates it converts between and the PCM it runs on. */
struct ConverterKey {
    unsigned int from_rate = 0;
    unsigned int to_rate = 0;
    IntType type = NONE;
    size_t ch = 0;

    bool operator==(const ConverterKey&) const = default;
};

struct NodeConverter;

/** A fresh converter for `key`; one that refuses the pair converts nothing, so no audio passes at the
 *  wrong rate. */
std::shared_ptr<VTAudioSRC> make_converter(const ConverterKey& key);

/**
 * Rate converters that a coming change of the graph's formats will build, made before the lock that the
 * change and the audio cycle share is taken, and the ones it replaces freed after that lock is released.
 * Building one (a megabyte of rings, a phase table of about 100,000 instructions) under the lock held a
 * cycle for tens of microseconds per converter.
 *
 * `prepare` builds a converter for a key, holding no lock. While `adopt` runs the change, a node's
 * converter that would be rebuilt on this thread is only marked, however often the change touches it;
 * when the change is done (still inside `adopt`, so under the caller's lock) each marked converter is
 * rebuilt once, for the formats it ended with, taking a prepared converter of that key where there is
 * one and building it otherwise, as without a plan. What they replace, and prepared converters no node
 * took, are freed with the plan. The converters marked must outlive `adopt`. One plan at a time on a
 * thread.
 */
class VTAudioConverterPlan {
public:
    VTAudioConverterPlan();
    ~VTAudioConverterPlan() = default;
    VTAudioConverterPlan(const VTAudioConverterPlan&) = delete;
    VTAudioConverterPlan& operator=(const VTAudioConverterPlan&) = delete;
    VTAudioConverterPlan(VTAudioConverterPlan&&) = delete;
    VTAudioConverterPlan& operator=(VTAudioConverterPlan&&) = delete;

    /** Builds a converter for `key` (nothing when both rates are equal). Call it holding no lock. */
    void prepare(const ConverterKey& key);

    template <typename Fn>
    void adopt(Fn&& change) {
        const Scope scope(this);
        change();
        finish();
    }

    /** Prepared converters no node has taken yet. */
    size_t prepared() const { return m_prepared.size(); }

    // The node side, on the thread running a plan's `adopt`.
    /** True when a plan is adopting: `converter` is rebuilt when the change is done. */
    static bool defer(NodeConverter& converter);
    /** A prepared converter for `key`, or null. */
    static std::shared_ptr<VTAudioSRC> take(const ConverterKey& key);
    /** Keeps `replaced` until the plan ends, when a plan is adopting; otherwise it is freed here. */
    static void retire(std::shared_ptr<VTAudioSRC> replaced);

private:
    void finish();

    class Scope {
    public:
        explicit Scope(VTAudioConverterPlan* plan);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope(Scope&&) = delete;
        Scope& operator=(Scope&&) = delete;

    private:
        VTAudioConverterPlan* m_plan;
    };

    struct Prepared {
        ConverterKey key;
        std::shared_ptr<VTAudioSRC> src;
    };
    std::vector<Prepared> m_prepared;
    std::vector<NodeConverter*> m_deferred;
    std::vector<std::shared_ptr<VTAudioSRC>> m_retired;
};

}  // namespace VTAudio
