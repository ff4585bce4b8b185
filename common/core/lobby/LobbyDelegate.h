#pragma once

namespace VELTRANO {

/** The lobby's downloads, as the core asks for them at each login. Main thread. */
class LobbyDelegate {
public:
    virtual ~LobbyDelegate() = default;

    virtual void downloadTagDictionary() = 0;

protected:
    LobbyDelegate() = default;
    LobbyDelegate(const LobbyDelegate&) = default;
    LobbyDelegate& operator=(const LobbyDelegate&) = default;
    LobbyDelegate(LobbyDelegate&&) = default;
    LobbyDelegate& operator=(LobbyDelegate&&) = default;
};

}  // namespace VELTRANO
