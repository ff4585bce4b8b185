#pragma once

#include <thread>

namespace VELTRANO {

/**
 * A worker thread whose last owner is released on that very thread cannot be joined by its owner's
 * destructor. Instead of being detached (and possibly still freeing its objects while the process ends)
 * it is handed over here: every thread handed over is joined when the process ends, before the
 * static objects created earlier are destroyed. The thread must end on its own, soon.
 */
class ThreadReaper {
public:
    /** Takes over `thread` (any thread may call this, the thread itself included). */
    static void adopt(std::thread&& thread);

    /** Joins every thread handed over so far, except the calling one. */
    static void joinAll();
};

}  // namespace VELTRANO
