#pragma once

#include <EventLoggerCore.h>

#include <string>

namespace VELTRANO {

/** Where usage events go: the full postback address and the collector's write key. */
struct LogConfig {
    std::string address;
    std::string write_key;
    bool operator==(const LogConfig&) const = default;
};

/** The application's access to the one usage-event uploader. Any thread. */
class LogUtility final {
public:
    LogUtility() = delete;

    /**
     * The configuration from the deployment parameters: the address is "evtlog_collector_base" (the
     * collector's "https://host[:port]") followed by the postback path of the production or the
     * development table; the key "desktop_evtlog_api_key_prod" or "_dev". Empty texts where unset.
     */
    static LogConfig deploymentConfig(bool production);
    /** Creates the uploader (and its worker) on first use and configures it; failures are swallowed. */
    static void configure(const LogConfig& config);
    /** The uploader as the logger core (made on first use); null when it could not be made. */
    static evtlog::EventLoggerCore* getLogger();
    /**
     * Ends the uploader's worker if the uploader was made (`endCoreSystem`: what is queued gets a short
     * grace, then every put is refused); nothing otherwise. At the end of the process, any thread.
     */
    static void end();
};

}  // namespace VELTRANO
