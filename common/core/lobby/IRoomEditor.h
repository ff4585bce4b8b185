#pragma once

namespace VELTRANO {

/** The room editor (the own room's settings) as the composition root builds and ends it. Main thread. */
class IRoomEditor {
public:
    virtual ~IRoomEditor() = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    IRoomEditor() = default;
    IRoomEditor(const IRoomEditor&) = default;
    IRoomEditor& operator=(const IRoomEditor&) = default;
    IRoomEditor(IRoomEditor&&) = default;
    IRoomEditor& operator=(IRoomEditor&&) = default;
};

}  // namespace VELTRANO
