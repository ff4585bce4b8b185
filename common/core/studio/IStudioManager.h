#pragma once

#include "StudioDataSource.h"
#include "StudioDelegate.h"

namespace VELTRANO {

/** The studio manager (the session the user is in) as the composition root builds, drives and ends it.
 *  Main thread. */
class IStudioManager : public StudioDataSource, public StudioDelegate {
public:
    ~IStudioManager() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;
    /** Asks to leave the current session, if any (before joining another). */
    virtual void requestExit() = 0;
    /** The engine ended the session: the manager leaves it. */
    virtual void exit() = 0;

protected:
    IStudioManager() = default;
    IStudioManager(const IStudioManager&) = default;
    IStudioManager& operator=(const IStudioManager&) = default;
    IStudioManager(IStudioManager&&) = default;
    IStudioManager& operator=(IStudioManager&&) = default;
};

}  // namespace VELTRANO
