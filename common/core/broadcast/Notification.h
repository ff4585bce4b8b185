#pragma once

#include <cstdint>

namespace VELTRANO {

/** One notification of the process-wide bus: a typed key and, so far, no payload. */
class Notification final {
public:
    /** Keys of the notifications; the values are fixed across the application. */
    enum class Key : int32_t {
        none = 0,
        sessionRefreshRequest = 4,  // the access token was refused: the account starts a refresh
        loginResult = 5,            // a login or a token refresh completed
    };

    explicit Notification(Key key) : m_key(key) {}

    Key key() const { return m_key; }

private:
    Key m_key;
};

}  // namespace VELTRANO
