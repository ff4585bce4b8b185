#pragma once

namespace VELTRANO {

/** The room chat as the composition root builds and ends it. Main thread. */
class IChatController {
public:
    virtual ~IChatController() = default;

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
