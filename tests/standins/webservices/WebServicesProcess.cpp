#include "WebServicesProcess.h"

#include <ControlPost.h>

#include <picojson.h>

#include <stdexcept>
#include <unistd.h>

namespace veltrano::test {

namespace {

// Debian's interpreter: another python3 earlier on the PATH may lack the modules the service needs.
constexpr const char* kDebianPython = "/usr/bin/python3";

picojson::value parseJson(const std::string& text, const std::string& what) {
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    if (!error.empty() || !value.is<picojson::object>()) {
        throw std::runtime_error(what + ": not a JSON object: " + text);
    }
    return value;
}

}  // namespace

WebServicesProcess::WebServicesProcess(const TestCertificate& certificate, const std::string& ca_cert_path)
    : m_ca_cert_path(ca_cert_path) {
    if (access(kDebianPython, X_OK) != 0) {
        throw std::runtime_error("the local web services need Debian's /usr/bin/python3");
    }
    m_child = std::make_unique<ChildProcess>(
        std::vector<std::string>{kDebianPython, std::string(VELTRANO_WEBSERVICES_DIR) + "/webservices.py",
                                 "--cert", certificate.cert_path, "--key", certificate.key_path});
    if (!m_child->waitForOutput("\n", std::chrono::seconds(30))) {
        throw std::runtime_error("the local web services did not start: " + m_child->output());
    }
    const std::string& output = m_child->output();
    const picojson::value first = parseJson(output.substr(0, output.find('\n')), "first line");
    const auto& object = first.get<picojson::object>();
    const auto api = object.find("api");
    const auto key = object.find("controlKey");
    if (api == object.end() || key == object.end() || !api->second.is<double>() ||
        !key->second.is<std::string>()) {
        throw std::runtime_error("the local web services' first line lacks a port or key: " + output);
    }
    m_api_port = static_cast<uint16_t>(api->second.get<double>());
    m_control_key = key->second.get<std::string>();
    const auto collector = object.find("collector");
    if (collector != object.end() && collector->second.is<double>()) {
        m_collector_port = static_cast<uint16_t>(collector->second.get<double>());
    }
}

std::string WebServicesProcess::control(const std::string& command, const std::string& json_body) const {
    return controlPost(apiBase() + "/control/" + command, "X-Control-Key: " + m_control_key, json_body,
                       m_ca_cert_path, command);
}

int WebServicesProcess::issueToken(const std::string& token) const {
    const picojson::value answer = parseJson(
        control("token", picojson::value(picojson::object{{"token", picojson::value(token)}}).serialize()),
        "token");
    return static_cast<int>(answer.get("number").get<double>());
}

void WebServicesProcess::revokeToken(const std::string& token) const {
    control("revoke", picojson::value(picojson::object{{"token", picojson::value(token)}}).serialize());
}

void WebServicesProcess::queueAnswer(const std::string& answer_json) const {
    control("answer", answer_json);
}

std::vector<LoggedRequest> WebServicesProcess::requests() const {
    const picojson::value answer = parseJson(control("requests"), "requests");
    std::vector<LoggedRequest> out;
    for (const picojson::value& entry : answer.get("requests").get<picojson::array>()) {
        LoggedRequest request;
        request.method = entry.get("method").to_str();
        request.path = entry.get("path").to_str();
        request.query = entry.get("query").to_str();
        request.body = entry.get("body").to_str();
        for (const picojson::value& line : entry.get("headers").get<picojson::array>()) {
            request.headers.push_back(line.to_str());
        }
        out.push_back(std::move(request));
    }
    return out;
}

void WebServicesProcess::clear() const {
    control("clear");
}

}  // namespace veltrano::test
