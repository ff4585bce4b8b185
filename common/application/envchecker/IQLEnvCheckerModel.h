#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IQLAppAudioDriver;
class QLWidgetBinder;
class QLWgtButton;
namespace VELTRANO {
class ILogContext;
}

namespace qlenv {

/**
 * The environment checker as the engine holds it: a state machine on the main thread that runs its slow
 * tests on a worker thread and shows the outcomes on its own panel of 17 widgets. Everything but the
 * callbacks' posting runs on the main thread.
 */
class IQLEnvCheckerModel {
public:
    /** Announces a widget change: (context, widget id, panel id). */
    using NotifyFunc = void (*)(void* context, std::int32_t widget_id, std::int32_t panel_id);
    /** Asks the main thread to call `DoProcess` once: (context, model). Called from any thread. */
    using RequestProcessFunc = void (*)(void* context, IQLEnvCheckerModel* model);

    struct CONFIG_PRM {
        std::int32_t panel_id = 14;
        IQLAppAudioDriver* audio_driver = nullptr;  // may be null
        std::string portcheck_server1;              // carried for the engine; the tests use their own
        std::string portcheck_server2;
        std::string rs4_uri;
        std::string rs6_uri;
        std::string linests_uri;
        std::string upnp_destination;  // host name or numeric IPv4 address
        std::string linests_prm_uri;
        const std::string* account_system = nullptr;  // the engine's main widget 57 text; may be null
        std::weak_ptr<VELTRANO::ILogContext> log_context;
        std::int32_t driver_panel_widget_id = -1;
        std::int32_t driver_panel_id = 1;
    };

    virtual void Initialize(const CONFIG_PRM& config) = 0;
    virtual void Finalize() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void DoProcess() = 0;
    virtual QLWidgetBinder* Target(std::int32_t widget_id, std::int32_t panel_id) = 0;
    virtual void SetNotifyFunc(void* context, NotifyFunc func) = 0;
    virtual void SetRequestProcessToUIFunc(void* context, RequestProcessFunc func) = 0;
    virtual void NotifyButtonEvent(QLWgtButton* button) = 0;

    virtual ~IQLEnvCheckerModel() = default;

protected:
    IQLEnvCheckerModel() = default;
    IQLEnvCheckerModel(const IQLEnvCheckerModel&) = default;
    IQLEnvCheckerModel& operator=(const IQLEnvCheckerModel&) = default;
    IQLEnvCheckerModel(IQLEnvCheckerModel&&) = default;
    IQLEnvCheckerModel& operator=(IQLEnvCheckerModel&&) = default;
};

/** The process-wide model, made on the first call and never destroyed. */
IQLEnvCheckerModel* getQLEnvCheckerModelInstance();

}  // namespace qlenv
