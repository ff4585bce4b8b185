#pragma once

#include "ReceptionParameter.h"
#include "RoomProperty.h"

#include <optional>
#include <string>

namespace VELTRANO {

/** The reception's read side: the room nominated for entering, its parameter and password. Main thread. */
class ReceptionDataSource {
public:
    virtual ~ReceptionDataSource() = default;

    virtual std::optional<ReceptionParameter> getParameter() const = 0;
    /** The password to enter with; none while none was filled in or given. */
    virtual std::optional<std::string> getPassword() const = 0;
    /** The nominated room while the reception shows one (its password masked); empty when nothing is. */
    virtual std::optional<RoomProperty> getNominee() const = 0;
    /** The nominee as the pages read a room; "" without one. */
    virtual std::string getNomineeJsonString() const = 0;
    /** {"id", "mode", "flow"} of the nomination; "" without one. */
    virtual std::string getReceptionParameterJsonString() const = 0;
    /** The entry history's newest entry, its password included; "" without a history. */
    virtual std::string getRoomHistoryJsonString() const = 0;
    /** A room with an id is nominated and the chosen part passes its validation. */
    virtual bool canEnter() const = 0;

protected:
    ReceptionDataSource() = default;
    ReceptionDataSource(const ReceptionDataSource&) = default;
    ReceptionDataSource& operator=(const ReceptionDataSource&) = default;
    ReceptionDataSource(ReceptionDataSource&&) = default;
    ReceptionDataSource& operator=(ReceptionDataSource&&) = default;
};

}  // namespace VELTRANO
