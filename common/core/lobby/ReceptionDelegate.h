#pragma once

namespace VELTRANO {

/** The reception's action side. Main thread. */
class ReceptionDelegate {
public:
    virtual ~ReceptionDelegate() = default;

    /** Withdraws the nomination; with `record` the entry is first recorded in the entry history. */
    virtual bool unnominate(bool record) = 0;

protected:
    ReceptionDelegate() = default;
    ReceptionDelegate(const ReceptionDelegate&) = default;
    ReceptionDelegate& operator=(const ReceptionDelegate&) = default;
    ReceptionDelegate(ReceptionDelegate&&) = default;
    ReceptionDelegate& operator=(ReceptionDelegate&&) = default;
};

}  // namespace VELTRANO
