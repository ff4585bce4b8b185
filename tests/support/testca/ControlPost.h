#pragma once

#include <string>

namespace veltrano::test {

/**
 * POSTs `json_body` as JSON to a stand-in's control `url` over HTTPS with the extra header line
 * `key_header`, trusting only `ca_cert_path`, never through a proxy; returns the answer body. Throws
 * std::runtime_error naming `command` unless the answer is HTTP 200.
 */
std::string controlPost(const std::string& url, const std::string& key_header, const std::string& json_body,
                        const std::string& ca_cert_path, const std::string& command);

}  // namespace veltrano::test
