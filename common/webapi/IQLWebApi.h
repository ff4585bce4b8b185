#pragma once

#include <cstdint>
#include <string>

namespace qlwebapi {

/** The two base addresses of the web-service client; an empty one selects the client's own default. */
struct QLWebApiParam {
    std::string web_api_base_uri;
    std::string website_base_uri;
};

/** A notification of the web-service client. */
struct NotifyEvent {
    std::int32_t kind = 0;
    std::string message;
};

/** Called on the client's worker thread with the owner given to `setNotifyFunc`. */
using NotifyFunc = void (*)(void* owner, const NotifyEvent& event);

/**
 * The process-wide web-service client as the engine and its model use it. Only the operations that
 * they call are listed here; the client's requests come with the web-service subsystem.
 */
class IQLWebApi {
public:
    virtual ~IQLWebApi() = default;

    /** The web-site address of the own profile page; answers also before `initialize`. */
    virtual std::string getMyProfilePageUri() const = 0;
    /** The web-site address of a user's profile page; answers also before `initialize`. */
    virtual std::string getUserProfilePageUri(const std::string& user_id) const = 0;
    /** Registers the notification function; true when registered. */
    virtual bool setNotifyFunc(void* owner, NotifyFunc func) = 0;
    /** The current access token; empty when none. */
    virtual std::string getSessionObj() const = 0;
    /**
     * Stores both addresses and starts the client's worker thread; true also when already initialised,
     * false when the worker cannot be started.
     */
    virtual bool initialize(const QLWebApiParam& param) = 0;
    /** Ends the worker thread and drops queued requests; true when the worker ended in time. */
    virtual bool finalize() = 0;

protected:
    IQLWebApi() = default;
    IQLWebApi(const IQLWebApi&) = default;
    IQLWebApi& operator=(const IQLWebApi&) = default;
    IQLWebApi(IQLWebApi&&) = default;
    IQLWebApi& operator=(IQLWebApi&&) = default;
};

}  // namespace qlwebapi
