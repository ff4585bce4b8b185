/*
 * Runs the plain block's operations under the block's own lock, then publishes the channel and
 * frame counts for readers that take no lock. Base methods are called by qualified name, so a call
 * is not dispatched back here. Publishing comes last but still under the lock, so two writers
 * cannot store their counts out of order.
 */
#include "vt_audio_data_mutex.h"

#include <mutex>

namespace VTAudio {

using LockGuard = std::lock_guard<GraphLock>;

void VTAudioDataMutex::clear(size_t ch, size_t sample) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::clear(ch, sample);
    refresh_shape();
}

bool VTAudioDataMutex::set_ch(size_t ch) {
    LockGuard guard(m_mutex);
    const bool changed = VTAudioDataEigen::set_ch(ch);
    if (changed) {
        refresh_shape();
    }
    return changed;
}

void VTAudioDataMutex::set_sample(size_t sample) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::set_sample(sample);
    refresh_shape();
}

// Room is not part of the shape, so nothing is published here.
void VTAudioDataMutex::reserve(size_t ch, size_t sample) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::reserve(ch, sample);
}

void VTAudioDataMutex::copy(const Base& src) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::copy(src);
    refresh_shape();
}

void VTAudioDataMutex::set_data(const Base& src) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::set_data(src);
    refresh_shape();
}

void VTAudioDataMutex::push_data(const Base& src) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::push_data(src);
    refresh_shape();
}

void VTAudioDataMutex::take_data(VTAudioDataEigen& src) {
    LockGuard guard(m_mutex);
    // These getters read the shape itself, not its published copies. An empty block with room for
    // 1920 samples trades with a source of the same channels and room; if the source has room for
    // 960, its frames are pushed instead.
    if (VTAudioDataEigen::get_sample() == 0 && VTAudioDataEigen::get_ch() == src.get_ch() &&
        capacity() == src.capacity()) {
        VTAudioDataEigen::swap_contents(src);
    } else {
        VTAudioDataEigen::push_data(src);
    }
    refresh_shape();
}

size_t VTAudioDataMutex::give_data(VTAudioDataEigen& dst) {
    LockGuard guard(m_mutex);
    const size_t held = VTAudioDataEigen::get_sample();
    // With 480 frames held, a dst of 480 can trade but one of 240 takes the copying path. That
    // path locks again on this thread, which needs the lock to be recursive.
    if (held == 0 || held != dst.get_sample() || VTAudioDataEigen::get_ch() != dst.get_ch() ||
        capacity() != dst.capacity()) {
        return VTAudioDataMutex::pop_data(dst);
    }
    VTAudioDataEigen::swap_contents(dst);
    // The swap brought in dst's old frames, so without this they would count as audio held here.
    VTAudioDataEigen::set_sample(0);  // all of it went: nothing moves
    refresh_shape();
    return held;
}

size_t VTAudioDataMutex::pop_data(Base& dst) {
    LockGuard guard(m_mutex);
    const size_t popped = VTAudioDataEigen::pop_data(dst);
    refresh_shape();
    return popped;
}

void VTAudioDataMutex::insert_data(size_t sample, double value) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::insert_data(sample, value);
    refresh_shape();
}

void VTAudioDataMutex::erase_data(size_t sample) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::erase_data(sample);
    refresh_shape();
}

void VTAudioDataMutex::mix(const Base& src) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::mix(src);
    refresh_shape();
}

void VTAudioDataMutex::foreach (std::function<void(size_t, size_t, double&)> f, size_t max_ch,
                                size_t max_sample) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::foreach (std::move(f), max_ch, max_sample);
}

void VTAudioDataMutex::foreach (std::function<void(size_t, size_t, const double&)> f, size_t max_ch,
                                size_t max_sample) const {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::foreach (std::move(f), max_ch, max_sample);
}

void VTAudioDataMutex::foreach (std::function<void(double&)> f, size_t max_ch, size_t max_sample) {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::foreach (std::move(f), max_ch, max_sample);
}

void VTAudioDataMutex::foreach (std::function<void(const double&)> f, size_t max_ch,
                                size_t max_sample) const {
    LockGuard guard(m_mutex);
    VTAudioDataEigen::foreach (std::move(f), max_ch, max_sample);
}

}  // namespace VTAudio
