#pragma once

#include "ChatControllerDataSource.h"
#include "ChatControllerDelegate.h"

namespace VELTRANO {

/** The room chat as the composition root builds and ends it. Main thread. */
class IChatController : public ChatControllerDataSource, public ChatControllerDelegate {
public:
    ~IChatController() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    IChatController() = default;
    IChatController(const IChatController&) = default;
    IChatController& operator=(const IChatController&) = default;
    IChatController(IChatController&&) = default;
    IChatController& operator=(IChatController&&) = default;
};

}  // namespace VELTRANO
