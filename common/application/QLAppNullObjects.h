#pragma once

#include <IQLAppAudioDriver.h>
#include <NullWebApi.h>
#include <QLApp.h>

/**
 * The stand-ins the engine holds while it has no audio driver, no web-service client or no event hook:
 * each answers "nothing there" and does nothing.
 */

/** The null audio driver: no name (id -1), never available or running, the undefined widget. */
class QLAppDrvUndef final : public IQLAppAudioDriver {
public:
    QLWidgetBinder* Target(int widget_id) override;
    const char* DriverName() const override { return ""; }
    std::int32_t DriverNameID() const override { return -1; }
    bool IsAvailable() override { return false; }
    void SetContext(QLApp* /*app*/, RTP_SES_CTX* /*ctx*/) override {}
    bool Initialize() override { return false; }
    void Finalize() override {}
    void Detect() override {}
    bool Start() override { return false; }
    void Stop() override {}
    bool IsRunning() override { return false; }
    void GetPreference(QLAudioDriverConfig& /*config*/) override {}
    void SetPreference(const QLAudioDriverConfig& /*config*/) override {}
    void LoadDefaults() override {}
    void SetViewState(QL_VIEW_STATE /*state*/) override {}
    void UpdateInfo() override {}
    void GetDeviceIntervalLog(unsigned& minimum, unsigned& maximum, double& spread) override;

    /** The one process-wide instance. */
    static QLAppDrvUndef& instance();
};

namespace qlwebapi {

/** The null web-service client: no addresses, no token, refuses every request and the notification
 *  function. */
class QLWebApiDummy final : public NullWebApi {
public:
    /** The one process-wide instance. */
    static QLWebApiDummy& instance();
};

}  // namespace qlwebapi

/** The event hook that does nothing, one for the process. */
class QLAppDefaultEventHook final : public IQLAppEventHook {
public:
    void OnAudioRecordingStopped(const std::string& /*path*/) override {}
    static QLAppDefaultEventHook& instance();
};
