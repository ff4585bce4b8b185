#pragma once

#include <IQLWebApi.h>

#include <mutex>
#include <string>

namespace VELTRANO::CoreStandin {

/**
 * A web-service client without a web service: it remembers its addresses and its notification
 * function, and `deliver` calls that function on the calling thread, as the real client calls it on its
 * worker. No request leaves the process. Any thread.
 */
class StandinWebApi final : public qlwebapi::IQLWebApi {
public:
    std::string getMyProfilePageUri() const override;
    std::string getUserProfilePageUri(const std::string& user_id) const override;
    bool setNotifyFunc(void* owner, qlwebapi::NotifyFunc func) override;
    std::string getSessionObj() const override;
    bool initialize(const qlwebapi::QLWebApiParam& param) override;
    bool finalize() override;

    /** Calls the registered function with `event`; false when none is registered or the client ended. */
    bool deliver(const qlwebapi::NotifyEvent& event) const;
    void setSessionObj(const std::string& token);
    bool isInitialized() const;
    qlwebapi::QLWebApiParam param() const;

private:
    mutable std::mutex m_mutex;
    bool m_is_initialized = false;
    qlwebapi::QLWebApiParam m_param;
    std::string m_token;
    void* m_owner = nullptr;
    qlwebapi::NotifyFunc m_func = nullptr;
};

}  // namespace VELTRANO::CoreStandin
