#pragma once

// An engine for the model's tests: it records the model's calls (and its own end) in a shared log,
// answers `Target` from widgets the test owns, and keeps the observer list as the real engine does.

#include <QL2AppModel.h>

#include <QLAppTestBase.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>
#include <QLWgtUndef.h>
#include <QLWidget.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace model_test {

using Log = std::vector<std::string>;

class ModelTestEngine final : public QLAppTestBase {
public:
    ModelTestEngine(std::shared_ptr<Log> log, bool initializes)
        : m_log(std::move(log)), m_initializes(initializes) {}
    ~ModelTestEngine() override { m_log->push_back("engine"); }
    ModelTestEngine(const ModelTestEngine&) = delete;
    ModelTestEngine& operator=(const ModelTestEngine&) = delete;
    ModelTestEngine(ModelTestEngine&&) = delete;
    ModelTestEngine& operator=(ModelTestEngine&&) = delete;

    bool Initialize(const QLAppInitParam& param) override {
        m_log->push_back("Initialize");
        last_param = param;
        return m_initializes;
    }
    void Finalize(bool detach_observers) override {
        m_log->push_back(detach_observers ? "Finalize(true)" : "Finalize(false)");
        if (detach_observers) {
            m_observers.clear();
        }
    }
    void Prepare(bool mute) override { m_log->push_back(mute ? "Prepare(true)" : "Prepare(false)"); }
    void Wakeup(bool start_driver) override {
        m_log->push_back(start_driver ? "Wakeup(true)" : "Wakeup(false)");
    }
    void OnShortCycleTimer() override { m_log->push_back("OnShortCycleTimer"); }
    void OnLongCycleTimer() override { m_log->push_back("OnLongCycleTimer"); }
    void OnSuspend() override { m_log->push_back("OnSuspend"); }
    void OnResume() override { m_log->push_back("OnResume"); }
    void StartAudioDriver() override { m_log->push_back("StartAudioDriver"); }
    void StopAudioDriver() override { m_log->push_back("StopAudioDriver"); }

    QLWidgetBinder* Target(int widget_id, int panel_id, const std::string& /*entity_id*/) override {
        const auto found = widgets.find({panel_id, widget_id});
        return found != widgets.end() ? found->second : QLAppWidgetUndefined();
    }
    void Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) override {
        m_log->push_back("Attach");
        m_observers[owner] = callback;
    }
    void Detach(const std::shared_ptr<void>& owner) override {
        m_log->push_back("Detach");
        m_observers.erase(owner);
    }

    /** Announces a change to every observer, as the engine does. */
    void notify(int widget_id, int panel_id) {
        const auto copy = m_observers;
        for (const auto& [weak_owner, callback] : copy) {
            if (const std::shared_ptr<void> owner = weak_owner.lock()) {
                callback(owner.get(), widget_id, panel_id);
            }
        }
    }
    std::size_t observerCount() const { return m_observers.size(); }

    /** (panel id, widget id) to a widget the test owns. */
    std::map<std::pair<int, int>, QLWidgetBinder*> widgets;
    QLAppInitParam last_param;

private:
    std::shared_ptr<Log> m_log;
    bool m_initializes;
    std::map<std::weak_ptr<void>, QLAppObserverFunc, std::owner_less<>> m_observers;
};

/** Model parts over a test engine and MIDI devices without a backend, each end written to `log`. */
inline QL2AppModelParts testParts(const std::shared_ptr<Log>& log, ModelTestEngine** engine_out,
                                  bool initializes = true) {
    QL2AppModelParts parts;
    parts.make_engine = [log, engine_out, initializes] {
        auto engine = std::make_unique<ModelTestEngine>(log, initializes);
        if (engine_out != nullptr) {
            *engine_out = engine.get();
        }
        return std::unique_ptr<QLApp>(std::move(engine));
    };
    parts.audio_driver = [] { return static_cast<IQLAppAudioDriver*>(nullptr); };
    parts.make_midi_in = [log] {
        return QL2Owned<QLMIDIINDevice>(new QLMIDIINDevice(PLATFORM_MIDI_BACKEND_NONE),
                                        [log](QLMIDIINDevice* device) {
                                            log->push_back("midi in");
                                            delete device;
                                        });
    };
    parts.make_midi_out = [log] {
        return QL2Owned<QLMIDIOUTDevice>(new QLMIDIOUTDevice(PLATFORM_MIDI_BACKEND_NONE),
                                         [log](QLMIDIOUTDevice* device) {
                                             log->push_back("midi out");
                                             delete device;
                                         });
    };
    parts.hand_to_core = false;
    return parts;
}

/** A widget whose value, text and view state the test sets, recording every action it receives. */
class RecordingWidget final : public QLWidget {
public:
    QL_VIEW_STATE ViewState() const override { return state; }
    int Value() const override { return value; }
    const std::string& String() const override { return text; }
    int ValueWithEntityId(const std::string& /*entity*/) override { return value; }

    void DoIt() override { actions.push_back("DoIt()"); }
    void DoIt(bool flag) override { actions.push_back("DoIt(bool " + std::to_string(flag) + ")"); }
    void DoIt(int number) override { actions.push_back("DoIt(int " + std::to_string(number) + ")"); }
    void DoIt(int number, int transaction) override {
        actions.push_back("DoIt(int " + std::to_string(number) + ", tx " + std::to_string(transaction) + ")");
    }
    void DoIt(const std::string& words) override { actions.push_back("DoIt(text " + words + ")"); }
    void DoItWithEntityId(int number, const std::string& entity) override {
        actions.push_back("DoItWithEntityId(int " + std::to_string(number) + ", " + entity + ")");
    }
    void ForceDoIt(int number) override {
        actions.push_back("ForceDoIt(int " + std::to_string(number) + ")");
    }
    void ForceDoIt(int number, int transaction) override {
        actions.push_back("ForceDoIt(int " + std::to_string(number) + ", tx " + std::to_string(transaction) +
                          ")");
    }
    using QLWidget::DoItWithEntityId;
    using QLWidget::ForceDoIt;

    QL_VIEW_STATE state = QL_VIEW_STATE_SHOW;
    int value = 0;
    std::string text;
    std::vector<std::string> actions;
};

}  // namespace model_test
