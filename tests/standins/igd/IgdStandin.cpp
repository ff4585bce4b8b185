#include "IgdStandin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace veltrano::test {
namespace {

constexpr uint16_t kNatPmpPort = 5351;
constexpr size_t kHttpExchanges = 256;

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

int udpSocket(const std::string& address, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("igd stand-in: no socket");
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sin.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        close(fd);
        throw std::runtime_error("igd stand-in: cannot bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

uint16_t boundPort(int fd) {
    sockaddr_in sin{};
    socklen_t length = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length);
    return ntohs(sin.sin_port);
}

// Waits for `fd` or the stop pipe; true when `fd` is readable.
bool waitReadable(int fd, int stop) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        const int ready = poll(p, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && (p[1].revents & POLLIN) == 0 && (p[0].revents & POLLIN) != 0;
    }
}

std::string headerValue(const std::string& request, const std::string& name) {
    std::string lower = request;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::string key = "\r\n" + name + ":";
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + 2;
    const size_t end = request.find("\r\n", start);
    return request.substr(start, end - start);
}

std::string element(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    const size_t start = body.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = body.find(close, start);
    return end == std::string::npos ? std::string()
                                    : body.substr(start + open.size(), end - start - open.size());
}

std::string httpAnswer(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

std::string igdDescription(const std::string& service_type, const std::string& control_url) {
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
           "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>\r\n"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
           "<controlURL>/ctl/L3F</controlURL></service></serviceList>\r\n"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>\r\n"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</"
           "deviceType>\r\n"
           "<serviceList><service><serviceType>" +
           service_type + "</serviceType><serviceId>urn:upnp-org:serviceId:WANConn1</serviceId>" +
           "<controlURL> " + control_url +
           " </controlURL><SCPDURL>/scpd.xml</SCPDURL></service></serviceList>\r\n"
           "</device></deviceList></device></deviceList></device></root>\r\n";
}

IgdStandin::IgdStandin(IgdOptions options)
    : m_options(std::move(options)), m_refusals_left(m_options.soap_refusals) {
    if (pipe(m_stop) != 0) {
        throw std::runtime_error("igd stand-in: no pipe");
    }
    std::vector<ScriptedExchange> script;
    for (size_t i = 0; i < kHttpExchanges; ++i) {
        ScriptedExchange exchange;
        exchange.respond = [this](const std::string& request) { return answerHttp(request); };
        script.push_back(std::move(exchange));
    }
    m_http = std::make_unique<ScriptedHttpServer>(std::move(script));
    if (m_options.ssdp_multicast) {
        m_ssdp_fd = udpSocket("0.0.0.0", 1900);
        ip_mreq group{};
        inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        inet_pton(AF_INET, m_options.ssdp_address.c_str(), &group.imr_interface);
        setsockopt(m_ssdp_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    } else {
        m_ssdp_fd = udpSocket(m_options.ssdp_address, m_options.ssdp_port);
    }
    m_ssdp_port = boundPort(m_ssdp_fd);
    if (m_options.natpmp) {
        m_natpmp_fd = udpSocket(m_options.gateway_address, kNatPmpPort);
        if (!m_options.natpmp_answer_from.empty()) {
            m_natpmp_other_fd = udpSocket(m_options.natpmp_answer_from, kNatPmpPort);
        }
        m_natpmp_thread = std::thread([this] { runNatPmp(); });
    }
    m_ssdp_thread = std::thread([this] { runSsdp(); });
}

IgdStandin::~IgdStandin() {
    const char byte = 's';
    (void)!write(m_stop[1], &byte, 1);
    if (m_ssdp_thread.joinable()) {
        m_ssdp_thread.join();
    }
    if (m_natpmp_thread.joinable()) {
        m_natpmp_thread.join();
    }
    m_http.reset();
    for (int fd : {m_ssdp_fd, m_natpmp_fd, m_natpmp_other_fd, m_stop[0], m_stop[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::string IgdStandin::descriptionUrl() const {
    return m_http->url("/rootDesc.xml");
}

void IgdStandin::runSsdp() {
    char buffer[2048];
    while (waitReadable(m_ssdp_fd, m_stop[0])) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(m_ssdp_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ssdp.emplace_back(buffer, static_cast<size_t>(got));
            m_ssdp_ports.push_back(ntohs(from.sin_port));
            m_changed.notify_all();
        }
        if (!m_options.ssdp_answers) {
            continue;
        }
        std::string answer = m_options.ssdp_answer;
        if (answer.empty()) {
            answer =
                "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
                "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                "USN: uuid:00000000-0000-0000-0000-000000000001::urn:schemas-upnp-org:device:"
                "InternetGatewayDevice:1\r\nEXT:\r\nSERVER: stand-in UPnP/1.1\r\nLOCATION: "
                "{LOCATION}\r\n\r\n";
        }
        replaceAll(answer, "{LOCATION}", descriptionUrl());
        (void)sendto(m_ssdp_fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     length);
    }
}

std::string IgdStandin::answerHttp(const std::string& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
    if (request.rfind("GET ", 0) == 0) {
        ++m_fetches;
        std::string description = m_options.description.empty()
                                      ? igdDescription(m_options.service_type, m_options.control_url)
                                      : m_options.description;
        replaceAll(description, "{CONTROL}", m_options.control_url);
        return httpAnswer(200, "OK", description);
    }
    SoapReceived soap;
    soap.raw = request;
    soap.soap_action_line = headerValue(request, "SOAPAction");
    const size_t hash = soap.soap_action_line.find('#');
    if (hash != std::string::npos) {
        soap.action = soap.soap_action_line.substr(hash + 1);
        soap.action.erase(soap.action.find_last_not_of("\"") + 1);
    }
    const size_t body_at = request.find("\r\n\r\n");
    soap.body = body_at == std::string::npos ? std::string() : request.substr(body_at + 4);
    for (const char* name :
         {"NewRemoteHost", "NewExternalPort", "NewProtocol", "NewInternalPort", "NewInternalClient",
          "NewEnabled", "NewPortMappingDescription", "NewLeaseDuration"}) {
        if (soap.body.find(std::string("<") + name + ">") != std::string::npos) {
            soap.args[name] = element(soap.body, name);
        }
    }
    const std::string action = soap.action;
    const auto external = static_cast<uint16_t>(std::atoi(soap.args["NewExternalPort"].c_str()));
    m_soap.push_back(std::move(soap));
    if (action == "AddPortMapping") {
        if (m_refusals_left > 0) {
            --m_refusals_left;
            return httpAnswer(
                500, "Internal Server Error",
                "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
                "envelope/\"><s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError"
                "</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
                "<errorCode>718</errorCode><errorDescription>ConflictInMappingEntry"
                "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n");
        }
        m_upnp_maps.push_back(external);
    } else if (action == "DeletePortMapping") {
        const auto at = std::find(m_upnp_maps.begin(), m_upnp_maps.end(), external);
        if (at != m_upnp_maps.end()) {
            m_upnp_maps.erase(at);
        }
    }
    return httpAnswer(
        200, "OK",
        "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<s:Body><u:" +
            action + "Response xmlns:u=\"" + m_options.service_type + "\"/></s:Body></s:Envelope>\r\n");
}

void IgdStandin::runNatPmp() {
    uint8_t buffer[64];
    while (waitReadable(m_natpmp_fd, m_stop[0])) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(m_natpmp_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            continue;
        }
        const std::vector<uint8_t> bytes(buffer, buffer + got);
        const auto internal = static_cast<uint16_t>(got >= 6 ? (buffer[4] << 8) | buffer[5] : 0);
        const auto suggested = static_cast<uint16_t>(got >= 8 ? (buffer[6] << 8) | buffer[7] : 0);
        const uint32_t lifetime = got >= 12 ? (static_cast<uint32_t>(buffer[8]) << 24) | (buffer[9] << 16) |
                                                  (buffer[10] << 8) | buffer[11]
                                            : 0;
        const uint16_t mapped = lifetime == 0                       ? suggested
                                : m_options.natpmp_mapped_port != 0 ? m_options.natpmp_mapped_port
                                                                    : internal;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_natpmp.push_back({bytes, ntohs(from.sin_port)});
            if (m_options.natpmp_result == 0 && got == 12) {
                if (lifetime == 0) {
                    const auto at = std::find(m_natpmp_maps.begin(), m_natpmp_maps.end(), mapped);
                    if (at != m_natpmp_maps.end()) {
                        m_natpmp_maps.erase(at);
                    }
                } else if (std::find(m_natpmp_maps.begin(), m_natpmp_maps.end(), mapped) ==
                           m_natpmp_maps.end()) {
                    m_natpmp_maps.push_back(mapped);
                }
            }
            m_changed.notify_all();
        }
        if (m_options.natpmp_silent) {
            continue;
        }
        uint8_t answer[16] = {0, 129};
        answer[2] = static_cast<uint8_t>(m_options.natpmp_result >> 8);
        answer[3] = static_cast<uint8_t>(m_options.natpmp_result);
        answer[7] = 100;  // seconds since the epoch of the mapping table
        answer[8] = static_cast<uint8_t>(internal >> 8);
        answer[9] = static_cast<uint8_t>(internal);
        answer[10] = static_cast<uint8_t>(mapped >> 8);
        answer[11] = static_cast<uint8_t>(mapped);
        for (int i = 0; i < 4; ++i) {
            answer[12 + i] = bytes.size() >= 12 ? bytes[8 + i] : 0;
        }
        const int fd = m_natpmp_other_fd >= 0 ? m_natpmp_other_fd : m_natpmp_fd;
        (void)sendto(fd, answer, m_options.natpmp_short_answer ? 12 : 16, 0,
                     reinterpret_cast<const sockaddr*>(&from), length);
    }
}

std::vector<std::string> IgdStandin::ssdpReceived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ssdp;
}

std::vector<uint16_t> IgdStandin::ssdpSourcePorts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ssdp_ports;
}

std::vector<NatPmpReceived> IgdStandin::natPmpReceived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_natpmp;
}

std::vector<SoapReceived> IgdStandin::soapReceived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_soap;
}

size_t IgdStandin::descriptionFetches() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fetches;
}

std::vector<uint16_t> IgdStandin::upnpMappings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_upnp_maps;
}

std::vector<uint16_t> IgdStandin::natPmpMappings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_natpmp_maps;
}

bool IgdStandin::waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) const {
    // The condition reads the records under the mutex itself, so it is checked unlocked; the short wait
    // slices only bound how late a change is seen, never the outcome.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return done();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace veltrano::test
