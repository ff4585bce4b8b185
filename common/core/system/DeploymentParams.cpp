#include "DeploymentParams.h"

#include <picojson.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

struct ParamStore {
    std::mutex mutex;
    std::string explicit_path;
    bool is_loaded = false;
    std::map<std::string, std::string> values;
};

ParamStore& store() {
    static ParamStore instance;
    return instance;
}

std::string configuredPath(const ParamStore& params) {
    if (!params.explicit_path.empty()) {
        return params.explicit_path;
    }
    const char* from_environment = std::getenv("VELTRANO_DEPLOYMENT_FILE");
    return from_environment != nullptr ? std::string(from_environment) : std::string();
}

// Reads the file into the map; anything but a JSON object of texts leaves the map empty.
std::map<std::string, std::string> readParams(const std::string& path) {
    std::map<std::string, std::string> values;
    if (path.empty()) {
        return values;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return values;
    }
    std::stringstream text;
    text << file.rdbuf();
    picojson::value document;
    if (!picojson::parse(document, text.str()).empty() || !document.is<picojson::object>()) {
        return values;
    }
    for (const auto& [name, value] : document.get<picojson::object>()) {
        if (value.is<std::string>()) {
            values.emplace(name, value.get<std::string>());
        }
    }
    return values;
}

std::atomic<int32_t> debug_mode_for_local_network{0};

}  // namespace

namespace qlconstparam {

std::string GetParam(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    try {
        ParamStore& params = store();
        std::lock_guard<std::mutex> lock(params.mutex);
        if (!params.is_loaded) {
            params.values = readParams(configuredPath(params));
            params.is_loaded = true;
        }
        const auto found = params.values.find(name);
        return found != params.values.end() ? found->second : std::string();
    } catch (...) {
        return {};
    }
}

std::optional<std::uint64_t> GetPositiveParam(const std::string& name) {
    const std::string text = GetParam(name);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFFULL;
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > kLargest) {
        return std::nullopt;
    }
    return value;
}

void setDeploymentFile(const std::string& path) {
    ParamStore& params = store();
    std::lock_guard<std::mutex> lock(params.mutex);
    params.explicit_path = path;
    params.is_loaded = false;
    params.values.clear();
}

}  // namespace qlconstparam

namespace VELTRANO {

int32_t debugModeForLocalNetwork() {
    return debug_mode_for_local_network.load(std::memory_order_relaxed);
}

void setDebugModeForLocalNetwork(int32_t value) {
    debug_mode_for_local_network.store(value, std::memory_order_relaxed);
}

}  // namespace VELTRANO
