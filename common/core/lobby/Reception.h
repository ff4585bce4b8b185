#pragma once

#include "IReception.h"
#include "ReceptionDependency.h"

#include <WidgetBroadcastProvider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLApp;

namespace VELTRANO {

struct RoomEntry;

/**
 * The room chosen for entering (the nominee), the parameter that chose it and the password to enter
 * with: found among the user's own rooms, then the lobby's catalogs, its password filled in from the
 * entry history; the engine's reception panel shown while a room is nominated. Changes reach the pages as
 * widgets 16 to 20 of panel 20. Main thread only, no lock. Make it with `std::make_shared`.
 */
class Reception final : public std::enable_shared_from_this<Reception>,
                        public IReception,
                        public WidgetBroadcastProvider {
public:
    enum Widget : std::int64_t {
        nomineeWidget = 16,
        parameterWidget = 17,
        passwordWidget = 18,
        canEnterWidget = 19,
        historyWidget = 20,
    };

    Reception(const std::shared_ptr<ReceptionDependency>& dependency,
              const std::shared_ptr<WidgetManager>& widgets, QLApp* engine);
    ~Reception() override = default;
    Reception(const Reception&) = delete;
    Reception& operator=(const Reception&) = delete;
    Reception(Reception&&) = delete;
    Reception& operator=(Reception&&) = delete;

    /** Follows the part validations of the main bus (each one announces widget 19). */
    void initialize() override;
    void finalize() override;

    std::optional<ReceptionParameter> getParameter() const override { return m_parameter; }
    std::optional<std::string> getPassword() const override { return m_password; }
    std::optional<RoomProperty> getNominee() const override { return m_nominee; }
    std::string getNomineeJsonString() const override;
    std::string getReceptionParameterJsonString() const override;
    std::string getRoomHistoryJsonString() const override;
    bool canEnter() const override;

    bool nominate(const std::string& json) override;
    bool nominate(const ReceptionParameter& parameter) override;
    bool nominate(const std::shared_ptr<JoinGroupCommand>& command) override;
    bool nominatePassword(const std::string& password) override;
    bool unnominate(bool record) override;
    void historyReplaced() override;
    void roomClientPrepared() override;

private:
    void autoFillPassword();
    void recordEntry(const RoomEntry& entry);

    std::optional<RoomProperty> m_nominee;
    std::optional<ReceptionParameter> m_parameter;
    std::optional<std::string> m_password;
    std::weak_ptr<ReceptionDependency> m_dependency;
    QLApp* m_engine;
};

}  // namespace VELTRANO
