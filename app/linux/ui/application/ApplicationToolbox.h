#pragma once

#include <memory>

class QL2EventDispatcher;

namespace VELTRANO2 {

/** What the application binds and unbinds of the toolbox (the toolbox panel's shell side). Main thread. */
class ApplicationToolbox {
public:
    virtual ~ApplicationToolbox() = default;

    /** Binds the toolbox's own dispatcher to the engine of the moment and asks for the tool catalog. */
    virtual void initiate() = 0;
    /** The toolbox's dispatcher, the same object for the toolbox's life. */
    virtual const std::shared_ptr<QL2EventDispatcher>& dispatcher() = 0;

protected:
    ApplicationToolbox() = default;
    ApplicationToolbox(const ApplicationToolbox&) = default;
    ApplicationToolbox& operator=(const ApplicationToolbox&) = default;
    ApplicationToolbox(ApplicationToolbox&&) = default;
    ApplicationToolbox& operator=(ApplicationToolbox&&) = default;
};

}  // namespace VELTRANO2
