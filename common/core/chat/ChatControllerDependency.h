#pragma once

#include <StudioDelegate.h>

#include <memory>

namespace VELTRANO {

/** What the room chat reads of the composition root. Main thread. */
class ChatControllerDependency {
public:
    virtual ~ChatControllerDependency() = default;

    /** The studio that takes received lines; empty while there is none. */
    virtual std::shared_ptr<StudioDelegate> studioDelegate() const = 0;

protected:
    ChatControllerDependency() = default;
    ChatControllerDependency(const ChatControllerDependency&) = default;
    ChatControllerDependency& operator=(const ChatControllerDependency&) = default;
    ChatControllerDependency(ChatControllerDependency&&) = default;
    ChatControllerDependency& operator=(ChatControllerDependency&&) = default;
};

}  // namespace VELTRANO
