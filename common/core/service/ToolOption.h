#pragma once

#include <ServiceValue.h>

#include <map>
#include <string>

namespace VELTRANO {

/** The options every service receives at `initialize`: a key/value map of service values. Main thread. */
class ToolOption final {
public:
    static constexpr const char* kPersistenceDirectoryKey = "persistenceDirectory";

    /** The text under "persistenceDirectory"; empty when the key holds no text. */
    std::string getPersistenceDirectory() const {
        const auto found = m_values.find(kPersistenceDirectoryKey);
        const auto* text = found == m_values.end() ? nullptr : std::get_if<std::string>(&found->second);
        return text == nullptr ? std::string() : *text;
    }

    void setPersistenceDirectory(const std::string& path) { m_values[kPersistenceDirectoryKey] = path; }

private:
    std::map<std::string, ServiceValue> m_values;
};

}  // namespace VELTRANO
