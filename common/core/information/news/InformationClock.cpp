#include "InformationClock.h"

namespace VELTRANO {

namespace {

class SystemInformationClock final : public InformationClock {
public:
    InformationTime now() const override {
        return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    }
};

}  // namespace

std::shared_ptr<InformationClock> InformationClock::system() {
    static const auto clock = std::make_shared<SystemInformationClock>();
    return clock;
}

}  // namespace VELTRANO
