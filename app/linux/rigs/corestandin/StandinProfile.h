#pragma once

#include <ProfileDataSource.h>

#include <mutex>
#include <optional>
#include <utility>

namespace VELTRANO::CoreStandin {

/** The own profile as the test or program sets it; empty at first. Any thread. */
class StandinProfile final : public ProfileDataSource {
public:
    std::optional<UserProperty> getProfile() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_profile;
    }
    std::optional<Avatar> getAvatar() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_avatar;
    }
    std::optional<PartParameter> getPartParameter() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_part;
    }

    void set(std::optional<UserProperty> profile, std::optional<Avatar> avatar,
             std::optional<PartParameter> part) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_profile = std::move(profile);
        m_avatar = std::move(avatar);
        m_part = std::move(part);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<UserProperty> m_profile;
    std::optional<Avatar> m_avatar;
    std::optional<PartParameter> m_part;
};

}  // namespace VELTRANO::CoreStandin
