#pragma once

namespace VELTRANO {

/** The room chat's read side: nothing is read of it yet, the type keeps the pair of sides. */
class ChatControllerDataSource {
public:
    virtual ~ChatControllerDataSource() = default;

protected:
    ChatControllerDataSource() = default;
    ChatControllerDataSource(const ChatControllerDataSource&) = default;
    ChatControllerDataSource& operator=(const ChatControllerDataSource&) = default;
    ChatControllerDataSource(ChatControllerDataSource&&) = default;
    ChatControllerDataSource& operator=(ChatControllerDataSource&&) = default;
};

}  // namespace VELTRANO
