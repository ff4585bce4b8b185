#pragma once

#include <ReceptionDataSource.h>

#include <mutex>
#include <optional>
#include <utility>

namespace VELTRANO::CoreStandin {

/** A reception whose nominated room the test or program sets. Any thread. */
class StandinReception final : public ReceptionDataSource {
public:
    std::optional<RoomProperty> getNominee() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nominee;
    }

    void setNominee(std::optional<RoomProperty> nominee) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nominee = std::move(nominee);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<RoomProperty> m_nominee;
};

}  // namespace VELTRANO::CoreStandin
