#pragma once

#include "ReceptionParameter.h"
#include "RoomProperty.h"

#include <optional>
#include <string>

namespace VELTRANO {

/** The reception's read side: the room nominated for entering. Main thread. */
class ReceptionDataSource {
public:
    virtual ~ReceptionDataSource() = default;

    /** How the nominated room is to be entered; empty when nothing is nominated. */
    virtual std::optional<ReceptionParameter> getParameter() const { return std::nullopt; }
    /** The password for the nominated room, when one is known. */
    virtual std::optional<std::string> getPassword() const { return std::nullopt; }

    /** The nominated room while the reception shows one; empty when nothing is nominated. */
    virtual std::optional<RoomProperty> getNominee() const = 0;
    /** Whether the nominated room may be entered now. */
    virtual bool canEnter() const { return false; }

protected:
    ReceptionDataSource() = default;
    ReceptionDataSource(const ReceptionDataSource&) = default;
    ReceptionDataSource& operator=(const ReceptionDataSource&) = default;
    ReceptionDataSource(ReceptionDataSource&&) = default;
    ReceptionDataSource& operator=(ReceptionDataSource&&) = default;
};

}  // namespace VELTRANO
