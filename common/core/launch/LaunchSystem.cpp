#include "LaunchSystem.h"

#include <PathUtility.h>
#include <SettingSystem.h>
#include <vtinternallog.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace VELTRANO {

LaunchSystem& LaunchSystem::shared() {
    static LaunchSystem launch_system;
    return launch_system;
}

LaunchSystem::LaunchSystem() = default;

LaunchSystem::~LaunchSystem() = default;

void LaunchSystem::launch(const LaunchParameter& parameter) {
    try {
        // An empty folder would name "option.json" at the file system's root: no options then.
        std::shared_ptr<SettingSystem> options;
        if (!parameter.option_directory.empty()) {
            options = std::make_shared<SettingSystem>(
                PathUtility::combine(parameter.option_directory, kOptionFileName),
                std::weak_ptr<SettingSystemDelegate>(), false);
            options->load();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_options = std::move(options);
        }
        if (parameter.internal_log_directory.empty()) {
            return;
        }
        std::error_code error;
        std::filesystem::create_directories(parameter.internal_log_directory, error);
        if (error || !std::filesystem::is_directory(parameter.internal_log_directory, error)) {
            return;
        }
        const auto log = IVTInternalLog::getSingletonInstance();
        log->setLogLevel(IVTInternalLog::INFO);
        const std::string& folder = parameter.internal_log_directory;
        log->start(folder.back() == '/' ? folder : folder + "/");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_is_log_started = true;
    } catch (...) {
        // Start-up goes on without the options or the log: nothing here is worth ending the program for.
    }
}

void LaunchSystem::quit() {
    bool is_log_started = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        is_log_started = std::exchange(m_is_log_started, false);
    }
    if (is_log_started) {
        IVTInternalLog::getSingletonInstance()->end();
    }
}

std::optional<std::string> LaunchSystem::getWebApiUri() const {
    return textOption(kWebApiUriKey);
}

std::optional<std::string> LaunchSystem::getWebsiteUri() const {
    return textOption(kWebsiteUriKey);
}

std::optional<std::string> LaunchSystem::textOption(const char* key) const {
    std::shared_ptr<SettingSystem> options;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        options = m_options;
    }
    if (!options) {
        return std::nullopt;
    }
    const SettingValue value = options->currentValue(key);
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace VELTRANO
