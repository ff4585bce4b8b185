#pragma once

#include "ReceptionDataSource.h"
#include "ReceptionDelegate.h"

#include <memory>

namespace VELTRANO {

class JoinGroupCommand;

/** The reception (joining a room) as the composition root builds, drives and ends it. Main thread. */
class IReception : public ReceptionDataSource, public ReceptionDelegate {
public:
    ~IReception() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;
    /** Nominates the room a join link names, with the link's password; false without its mode or room id. */
    virtual bool nominate(const std::shared_ptr<JoinGroupCommand>& command) = 0;
    using ReceptionDelegate::nominate;
    /** Tells the pages that the entry history was replaced (loaded or cleared for another user). */
    virtual void historyReplaced() = 0;
    /** Tells the pages that entering may have become possible: the login's room client prepare ended. */
    virtual void roomClientPrepared() = 0;

protected:
    IReception() = default;
    IReception(const IReception&) = default;
    IReception& operator=(const IReception&) = default;
    IReception(IReception&&) = default;
    IReception& operator=(IReception&&) = default;
};

}  // namespace VELTRANO
