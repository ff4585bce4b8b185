#pragma once

#include "ReceptionDataSource.h"

#include <memory>

namespace VELTRANO {

class JoinGroupCommand;

/** The reception (joining a room) as the composition root builds, drives and ends it. Main thread. */
class IReception : public ReceptionDataSource {
public:
    ~IReception() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;
    /** Chooses the room a join-group link names as the one to join. */
    virtual void nominate(const std::shared_ptr<JoinGroupCommand>& command) = 0;

protected:
    IReception() = default;
    IReception(const IReception&) = default;
    IReception& operator=(const IReception&) = default;
    IReception(IReception&&) = default;
    IReception& operator=(IReception&&) = default;
};

}  // namespace VELTRANO
