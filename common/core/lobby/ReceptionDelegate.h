#pragma once

#include "ReceptionParameter.h"

#include <string>

namespace VELTRANO {

/** The reception's actions: nominate a room, set its password, withdraw it. Main thread. */
class ReceptionDelegate {
public:
    virtual ~ReceptionDelegate() = default;

    /** Nominates from {"id", "mode", "flow"}; false (nothing changed) when the text is no JSON object or
     * array. */
    virtual bool nominate(const std::string& json) = 0;
    /** Always true. */
    virtual bool nominate(const ReceptionParameter& parameter) = 0;
    /** The password becomes `password` (also ""); always true. */
    virtual bool nominatePassword(const std::string& password) = 0;
    /** Withdraws the nomination, first recording the entry when `record`; always true. */
    virtual bool unnominate(bool record) = 0;

protected:
    ReceptionDelegate() = default;
    ReceptionDelegate(const ReceptionDelegate&) = default;
    ReceptionDelegate& operator=(const ReceptionDelegate&) = default;
    ReceptionDelegate(ReceptionDelegate&&) = default;
    ReceptionDelegate& operator=(ReceptionDelegate&&) = default;
};

}  // namespace VELTRANO
