#pragma once

#include "RecorderDataSource.h"
#include "RecorderDelegate.h"

#include <LogCreatorDelegate.h>
#include <NavigatorDelegate.h>
#include <StudioDataSource.h>

#include <memory>

namespace VELTRANO {

/** What the recorder needs of the core; each accessor may answer empty. Main thread. */
class RecorderDependency {
public:
    virtual ~RecorderDependency() = default;

    virtual std::shared_ptr<NavigatorDelegate> navigatorDelegate() const = 0;
    virtual std::shared_ptr<StudioDataSource> studioDataSource() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;

protected:
    RecorderDependency() = default;
    RecorderDependency(const RecorderDependency&) = default;
    RecorderDependency& operator=(const RecorderDependency&) = default;
    RecorderDependency(RecorderDependency&&) = default;
    RecorderDependency& operator=(RecorderDependency&&) = default;
};

/**
 * How the recorder's service finds the recorder: the core context offers both sides (empty while no
 * recorder exists). The service reaches it through the same core context it reads everything else from.
 */
class RecorderContextDataSource {
public:
    virtual ~RecorderContextDataSource() = default;

    virtual std::shared_ptr<RecorderDataSource> recorderDataSource() const = 0;
    virtual std::shared_ptr<RecorderDelegate> recorderDelegate() const = 0;

protected:
    RecorderContextDataSource() = default;
    RecorderContextDataSource(const RecorderContextDataSource&) = default;
    RecorderContextDataSource& operator=(const RecorderContextDataSource&) = default;
    RecorderContextDataSource(RecorderContextDataSource&&) = default;
    RecorderContextDataSource& operator=(RecorderContextDataSource&&) = default;
};

}  // namespace VELTRANO
