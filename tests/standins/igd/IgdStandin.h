#pragma once
// A home gateway stand-in for the port-mapping client: an SSDP responder, the device description and
// the SOAP WAN connection service (served by the scripted HTTP server on 127.0.0.1), and a NAT-PMP
// responder on the gateway address's port 5351. Every SSDP datagram, HTTP request and NAT-PMP datagram
// it receives is recorded.

#include <ScriptedHttpServer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::test {

struct IgdOptions {
    /** SSDP: bound to this address and port (0: any port) unless `ssdp_multicast` joins 239.255.255.250:1900.
     */
    std::string ssdp_address = "127.0.0.1";
    uint16_t ssdp_port = 0;
    bool ssdp_multicast = false;
    bool ssdp_answers = true;
    /** Sent instead of the normal answer when set ("{LOCATION}" is replaced by the description URL). */
    std::string ssdp_answer;
    /** The description; "{CONTROL}" is replaced by `control_url`. Empty: one WANIPConnection service. */
    std::string description;
    std::string control_url = "/ctl/IPConn";
    std::string service_type = "urn:schemas-upnp-org:service:WANIPConnection:1";
    /** The first n AddPortMapping requests are refused with a 500 SOAP fault. */
    int soap_refusals = 0;
    /** NAT-PMP on `gateway_address`:5351; off when false. */
    bool natpmp = true;
    std::string gateway_address = "127.0.0.1";
    uint16_t natpmp_result = 0;
    uint16_t natpmp_mapped_port = 0; /* 0: the internal port */
    bool natpmp_short_answer = false;
    /** Answers come from this address (port 5351) instead of the gateway's. */
    std::string natpmp_answer_from;
    bool natpmp_silent = false;
};

struct NatPmpReceived {
    std::vector<uint8_t> bytes;
    uint16_t source_port = 0;
};

struct SoapReceived {
    std::string raw;
    std::string action; /* from the SOAPAction header, after "#" */
    std::string soap_action_line;
    std::string body;
    std::map<std::string, std::string> args;
};

class IgdStandin {
public:
    explicit IgdStandin(IgdOptions options = {});
    ~IgdStandin();
    IgdStandin(const IgdStandin&) = delete;
    IgdStandin& operator=(const IgdStandin&) = delete;

    uint16_t ssdpPort() const { return m_ssdp_port; }
    std::string descriptionUrl() const;

    std::vector<std::string> ssdpReceived() const;
    /** Source ports of the SSDP datagrams received, in order. */
    std::vector<uint16_t> ssdpSourcePorts() const;
    std::vector<NatPmpReceived> natPmpReceived() const;
    std::vector<SoapReceived> soapReceived() const;
    /** Description fetches (GET requests). */
    size_t descriptionFetches() const;
    /** External ports mapped by UPnP and by NAT-PMP right now. */
    std::vector<uint16_t> upnpMappings() const;
    std::vector<uint16_t> natPmpMappings() const;

    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

private:
    std::string answerHttp(const std::string& request);
    void runSsdp();
    void runNatPmp();

    IgdOptions m_options;
    std::unique_ptr<ScriptedHttpServer> m_http;
    int m_ssdp_fd = -1;
    int m_natpmp_fd = -1;
    int m_natpmp_other_fd = -1;
    int m_stop[2] = {-1, -1};
    uint16_t m_ssdp_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_ssdp;
    std::vector<uint16_t> m_ssdp_ports;
    std::vector<NatPmpReceived> m_natpmp;
    std::vector<SoapReceived> m_soap;
    size_t m_fetches = 0;
    int m_refusals_left = 0;
    std::vector<uint16_t> m_upnp_maps;
    std::vector<uint16_t> m_natpmp_maps;
    std::thread m_ssdp_thread;
    std::thread m_natpmp_thread;
};

/** The default description for one service type and control URL. */
std::string igdDescription(const std::string& service_type, const std::string& control_url);

}  // namespace veltrano::test
