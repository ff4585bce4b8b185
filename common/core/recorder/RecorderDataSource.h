#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The recorder's read side. Main thread. */
class RecorderDataSource {
public:
    virtual ~RecorderDataSource() = default;

    /** Recordings started since the take was last reset or set. */
    virtual int64_t getTake() const = 0;
    /** The name of the file to record into (inside the recordings folder). */
    virtual std::string getFileName() const = 0;
    /** True while the engine records; false without an engine. */
    virtual bool isRecording() const = 0;

protected:
    RecorderDataSource() = default;
    RecorderDataSource(const RecorderDataSource&) = default;
    RecorderDataSource& operator=(const RecorderDataSource&) = default;
    RecorderDataSource(RecorderDataSource&&) = default;
    RecorderDataSource& operator=(RecorderDataSource&&) = default;
};

}  // namespace VELTRANO
