#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The recorder's write side. Operations that lack the engine, a file path or a dependency do nothing.
 *  Main thread. */
class RecorderDelegate {
public:
    virtual ~RecorderDelegate() = default;

    /** Take 0, announced. */
    virtual void resetTake() = 0;
    /** Take `take`, announced. */
    virtual void setTake(int64_t take) = 0;
    /**
     * Names the file to record into, used unchanged (no extension or take number is added), announced.
     * A name that could leave the recordings folder or names no file (empty or blank, holding "/" or NUL,
     * "." or "..") is refused and the old name stays. @return whether the name was taken.
     */
    virtual bool setFileName(const std::string& file_name) = 0;
    /** Starts recording into the file when none runs: the take goes up by one. */
    virtual void startRecording() = 0;
    /** Stops the running recording. */
    virtual void stopRecording() = 0;
    /** Shows the last recording in the platform's file manager. */
    virtual void presentLastFile() = 0;
    /** Plays the last recording through the backing-track player when no recording runs. */
    virtual void playLastFile() = 0;

protected:
    RecorderDelegate() = default;
    RecorderDelegate(const RecorderDelegate&) = default;
    RecorderDelegate& operator=(const RecorderDelegate&) = default;
    RecorderDelegate(RecorderDelegate&&) = default;
    RecorderDelegate& operator=(RecorderDelegate&&) = default;
};

}  // namespace VELTRANO
