#pragma once

#include "RoomProperty.h"

#include <optional>

namespace VELTRANO {

/** The reception's read side: the room nominated for entering. Main thread. */
class ReceptionDataSource {
public:
    virtual ~ReceptionDataSource() = default;

    /** The nominated room while the reception shows one; empty when nothing is nominated. */
    virtual std::optional<RoomProperty> getNominee() const = 0;

protected:
    ReceptionDataSource() = default;
    ReceptionDataSource(const ReceptionDataSource&) = default;
    ReceptionDataSource& operator=(const ReceptionDataSource&) = default;
    ReceptionDataSource(ReceptionDataSource&&) = default;
    ReceptionDataSource& operator=(ReceptionDataSource&&) = default;
};

}  // namespace VELTRANO
