#pragma once

// A small engine for the MIDI controller's tests: the faders it maps, with the ranges of the real
// panels (member volume 0..216, member pan 0..254, main volumes 0..216, microphone reverb 0..127), one
// view-state cell per panel, and the engine's observer list. A fader's change handler clamps to its
// range, stores and announces the change to the observers, as the engine's handlers do.

#include <QLAppTestBase.h>
#include <QLWgtUndef.h>
#include <QLWgtVolume.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace VELTRANO::TestMidi {

class MidiWidgetFixture final : public QLAppTestBase {
public:
    /** `ranges` replaces the range of single widgets: (panel, widget) -> (min, max). */
    explicit MidiWidgetFixture(std::map<std::pair<int, int>, std::pair<int, int>> ranges = {})
        : m_ranges(std::move(ranges)) {
        m_cells.fill(QL_VIEW_STATE_SHOW);
        for (int widget : {6, 9, 20, 65, 67}) {
            add(0, widget);
        }
        for (int panel = 2; panel <= 13; ++panel) {
            add(panel, 6);
            add(panel, 7);
        }
        add(0, 38);  // an unmapped widget
    }

    QLWidgetBinder* Target(int widget_id, int panel_id, const std::string& /*entity_id*/) override {
        const auto found = m_faders.find({panel_id, widget_id});
        return found == m_faders.end() ? static_cast<QLWidgetBinder*>(QLAppWidgetUndefined())
                                       : found->second.get();
    }

    void Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) override {
        if (owner && callback != nullptr) {
            m_observers[owner] = callback;
        }
    }

    void Detach(const std::shared_ptr<void>& owner) override { m_observers.erase(owner); }

    /** From now on the faders announce their changes through `announce` (the real engine's
     *  notification, say) instead of this fixture's own observer list. */
    void setAnnouncer(std::function<void(int widget_id, int panel_id)> announce) {
        m_announce = std::move(announce);
    }

    /** Announces a change to every live observer, as the engine's notification does. */
    void notify(int widget_id, int panel_id) {
        const auto copy = m_observers;
        for (const auto& [owner, callback] : copy) {
            if (const std::shared_ptr<void> alive = owner.lock()) {
                callback(alive.get(), widget_id, panel_id);
            }
        }
    }

    QLWgtVolume& fader(int panel_id, int widget_id) { return *m_faders.at({panel_id, widget_id}); }
    int value(int panel_id, int widget_id) { return fader(panel_id, widget_id).value; }
    void setViewState(int panel_id, QL_VIEW_STATE state) { m_cells[static_cast<size_t>(panel_id)] = state; }
    size_t observerCount() const { return m_observers.size(); }

    /** Every mapped (panel, widget). */
    static std::vector<std::pair<int, int>> mapped() {
        std::vector<std::pair<int, int>> all;
        for (int panel = 2; panel <= 13; ++panel) {
            all.emplace_back(panel, 6);
            all.emplace_back(panel, 7);
        }
        for (int widget : {6, 67, 65, 9, 20}) {
            all.emplace_back(0, widget);
        }
        return all;
    }

private:
    struct Fader final : QLWgtVolume {
        MidiWidgetFixture* fixture = nullptr;
        int min = 0;
        int max = 0;
    };

    static void range(const QLWgtVolume* fader, int& min, int& max) {
        min = static_cast<const Fader*>(fader)->min;
        max = static_cast<const Fader*>(fader)->max;
    }

    static void change(QLWgtVolume* fader, int value) {
        fader->value = std::clamp(value, static_cast<Fader*>(fader)->min, static_cast<Fader*>(fader)->max);
        MidiWidgetFixture* self = static_cast<Fader*>(fader)->fixture;
        if (self->m_announce) {
            self->m_announce(fader->widget_id, fader->panel_id);
        } else {
            self->notify(fader->widget_id, fader->panel_id);
        }
    }

    void add(int panel_id, int widget_id) {
        auto fader = std::make_unique<Fader>();
        fader->fixture = this;
        fader->min = 0;
        if (panel_id == 0) {
            fader->max = widget_id == 67 ? 127 : 216;
        } else {
            fader->max = widget_id == 7 ? 254 : 216;
        }
        const auto custom = m_ranges.find({panel_id, widget_id});
        if (custom != m_ranges.end()) {
            fader->min = custom->second.first;
            fader->max = custom->second.second;
        }
        fader->app = this;
        fader->panel_id = panel_id;
        fader->widget_id = widget_id;
        fader->view_state = &m_cells[static_cast<size_t>(panel_id)];
        fader->range_function = range;
        fader->change_handler = change;
        m_faders[{panel_id, widget_id}] = std::move(fader);
    }

    std::map<std::pair<int, int>, std::pair<int, int>> m_ranges;
    std::array<QL_VIEW_STATE, 14> m_cells{};
    std::map<std::pair<int, int>, std::unique_ptr<Fader>> m_faders;
    std::function<void(int, int)> m_announce;
    std::map<std::weak_ptr<void>, QLAppObserverFunc, std::owner_less<std::weak_ptr<void>>> m_observers;
};

}  // namespace VELTRANO::TestMidi
