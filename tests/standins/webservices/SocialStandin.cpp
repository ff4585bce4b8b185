#include "SocialStandin.h"

#include <curl/curl.h>
#include <picojson.h>

#include <chrono>
#include <stdexcept>

namespace veltrano::test {

namespace {

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

SocialStandin::SocialStandin(const TestCertificate& certificate, const std::string& ca_cert_path)
    : m_ca_cert_path(ca_cert_path) {
    m_child = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(VELTRANO_WEBSERVICES_DIR) + "/social.py", "--cert",
        certificate.cert_path, "--key", certificate.key_path, "--host", "127.0.0.1"});
    if (!m_child->waitForOutput("}\n", std::chrono::seconds(30))) {
        const std::string output = m_child->output();
        m_child.reset();
        throw std::runtime_error("social listener did not start: '" + output + "'");
    }
    const std::string& output = m_child->output();
    const size_t start = output.find("{\"ports\"");
    picojson::value announced;
    if (start == std::string::npos ||
        !picojson::parse(announced, output.substr(start, output.find('\n', start) - start)).empty() ||
        !announced.get("ports").get("social").is<int64_t>() ||
        !announced.get("controlKey").is<std::string>()) {
        const std::string copy = output;
        m_child.reset();
        throw std::runtime_error("social listener did not announce its port: '" + copy + "'");
    }
    m_port = static_cast<uint16_t>(announced.get("ports").get("social").get<int64_t>());
    m_control_key = announced.get("controlKey").get<std::string>();
}

std::string SocialStandin::control(const std::string& command, const std::string& json_body) const {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        throw std::runtime_error("curl_easy_init failed");
    }
    std::string answer;
    const std::string url = origin() + "/control/" + command;
    const std::string key_header = "X-Control-Key: " + m_control_key;
    curl_slist* headers = curl_slist_append(nullptr, key_header.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, m_ca_cert_path.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json_body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(json_body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || status != 200) {
        throw std::runtime_error("control " + command + " failed: " + std::to_string(code) + " status " +
                                 std::to_string(status) + " " + answer);
    }
    return answer;
}

}  // namespace veltrano::test
